// A stand-in for a new build in the self-update tests: started without arguments, it writes
// "args=<count> fds=<descriptors beyond the standard three>" to "probe_ran" beside itself.
#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char**) {
    int extra = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) > 2) ++extra;
        }
        closedir(fds);
        --extra;  // the listing's own descriptor
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::ofstream(self.parent_path() / "probe_ran")
        << "args=" << argc - 1 << " fds=" << extra << "\n";
    return 0;
}
