// The ship silhouettes of render_view's pictures: downloads answered from the fixture folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "render_view.hpp"
#include "ui/roster/ship_icon.hpp"

namespace tidebell::render_view {

namespace {

// Binary mode keeps the PNG bytes unchanged on platforms that translate line endings. A file that
// can't be opened yields an empty string.
std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// Starts from the default icon services and replaces the two steps that matter here, the fetch and
// the scheduling, so pictures need no network.
void serve_ship_icons_from_fixtures() {
    const std::filesystem::path folder =
        std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "ship_icons";
    ui::IconServices services = ui::default_icon_services();
    services.fetch = [folder](const std::string& url) {
        HttpResult result;
        const std::filesystem::path file = folder / url.substr(url.rfind('/') + 1);
        result.response = HttpResponse{};
        if (std::filesystem::is_regular_file(file)) {
            result.response->status = 200;
            result.response->body = read_file_bytes(file);
        } else {
            // A missing icon is an answered request with an error status, not a failed connection.
            result.response->status = 404;
        }
        return result;
    };
    // Runs the job at once on the calling thread, so the icon's answer is there when submit
    // returns and does not depend on worker timing.
    services.submit = [](BackgroundJob job) {
        job();
        return std::string();
    };
    ui::replace_shared_ship_icons(services, [](std::int64_t ship_id) {
        return std::optional<std::string>("https://icons.invalid/icons/" + std::to_string(ship_id) +
                                          ".png");
    });
}

}  // namespace tidebell::render_view
