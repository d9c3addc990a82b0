// Prints what the program would use on this machine: version, settings folder.
// Links only the core library (no GUI).
#include <cstdio>

#include "core/files.hpp"
#include "core/version.hpp"

int main() {
    std::printf("%s %s\n", tidebell::kAppName, tidebell::kVersion);
    std::printf("settings folder: %s\n", tidebell::config_dir().c_str());
    return 0;
}
