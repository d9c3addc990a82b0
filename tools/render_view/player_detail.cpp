// The "player-detail" view: the player detail window over its backdrop, in one named
// state of tests/fixtures/ui/player_detail.json given as --fixture NAME: "ally" (the default:
// statistics, recent form, the finished battle's results, a build with every section and the
// community build), "self-streamer" (the user's own row in streamer mode), "enemy", "no-stats",
// "hidden", "loading" (the battle's build and the community build still loading). Build icons
// come from the small PNGs of tests/fixtures/ui/build_icons through a stand-in icon source.
#include "ui/dialogs/player_detail.hpp"

#include <imgui.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/fnv1a.hpp"
#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "support_ui/player_detail_state.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/report/history_records.hpp"
#include "ui/textures.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

const std::string kFixtures = std::string(TIDEBELL_TEST_FIXTURES) + "/ui";

// Stands in for the downloads: each icon is one of three fixture pictures of its kind, picked by
// its file name, made into a texture on first use.
std::optional<Texture> fixture_icon(WindowRequests&, std::string_view kind,
                                    std::string_view file_name) {
    static std::map<std::string, std::optional<Texture>> textures;
    const std::string key = std::string(kind) + "/" + std::string(file_name);
    if (const auto it = textures.find(key); it != textures.end()) return it->second;
    const std::string path = kFixtures + "/build_icons/" + std::string(kind) + "_" +
                             std::to_string(fnv1a64(file_name) % 3) + ".png";
    int width = 0;
    int height = 0;
    int channels = 0;
    std::optional<Texture> texture;
    if (stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4)) {
        std::vector<std::uint8_t> rgba(pixels,
                                       pixels + static_cast<std::size_t>(width) * height * 4);
        stbi_image_free(pixels);
        texture = make_texture("bi_" + key, std::move(rgba), width, height);
    }
    textures[key] = texture;
    return texture;
}

struct DetailView {
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    FrameInput input;
    StillWindow window;
    PlayerDetailCache cache;
};

const ViewRegistration kPlayerDetail("player-detail", [](const RenderArgs& args) -> DrawFrame {
    std::ifstream in(kFixtures + "/player_detail.json");
    const json fixture = json::parse(in, nullptr, false);
    const json states = fixture.is_object() ? fixture.value("states", json::object()) : json();
    const std::string name = args.fixture.empty() ? "ally" : args.fixture;
    auto view = std::make_shared<DetailView>();
    if (!states.is_object() || !states.contains(name)) {
        std::fprintf(stderr, "player-detail: unknown state \"%s\"\n", name.c_str());
        return [] {};
    }
    if (const std::string error =
            tidebell::testing::load_player_detail_state(view->app.state, states[name]);
        !error.empty()) {
        std::fprintf(stderr, "player-detail: state \"%s\": %s\n", name.c_str(), error.c_str());
        return [] {};
    }
    return [view] {
        ModalBodies bodies;
        bodies.player_detail = [view](const Dialogs& dialogs, DialogFrame& frame,
                                      const PlayerDetailInputs& inputs) {
            const PlayerDetailModel& model =
                cached_player_detail(view->cache, inputs, *dialogs.player_detail);
            player_detail_body(frame, inputs, model, nullptr, &fixture_icon, view->window);
        };
        draw_modal_dialogs(view->app, view->commands, view->input, bodies);
    };
});

}  // namespace

}  // namespace tidebell::render_view
