// The Armory's pictures, drawn from the synthetic ship and a made-up list of 300 ships through a
// service without a thread (the picture publishes what the thread would): "armory-nofolder",
// "armory-loading" (list loading, game data being read), "armory-picker" (the search popup
// open with an empty query), "armory" (thickness view, a plate hovered, one zone hidden),
// "armory-pen" (AP 406 penetration view, a plate hovered), "armory-he" (HE with IFHE) and
// "armory-failed" (the ship's extraction failed).
#include <fmt/format.h>
#include <imgui.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "render_view.hpp"
#include "support/synthetic_armor.hpp"
#include "ui/armory/armory_view.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;
constexpr const char* kShipIndex = "PJSB018";

std::vector<ShipMeta> made_up_ships() {
    static constexpr std::array<const char*, 14> kNations = {
        "Japan",    "USA",    "U.K.",        "USSR",  "Germany",     "France",       "Italy",
        "Pan Asia", "Europe", "Netherlands", "Spain", "Pan America", "Commonwealth", "Poland"};
    static constexpr std::array<const char*, 5> kClasses = {"BB", "Cruiser", "DD", "CV", "SS"};
    static constexpr std::array<const char*, 20> kNames = {
        "Albatross", "Borealis", "Cormorant", "Dauntless", "Everglade", "Fulmar",   "Gannet",
        "Halcyon",   "Ironside", "Jadeite",   "Kestrel",   "Lodestar",  "Meridian", "Nightjar",
        "Osprey",    "Petrel",   "Quillon",   "Resolute",  "Skerry",    "Tern"};
    std::vector<ShipMeta> ships;
    ships.push_back({kShipIndex, "Tidebell", "Japan", "BB", 10});
    for (std::size_t i = 1; i < 300; ++i) {
        const std::uint32_t tier = static_cast<std::uint32_t>(1 + i % 11);
        ships.push_back({fmt::format("PX{:04}", i),
                         fmt::format("{} {}", kNames[i % kNames.size()], i / kNames.size() + 1),
                         kNations[(i * 7) % kNations.size()], kClasses[(i * 3) % kClasses.size()],
                         tier});
    }
    return ships;
}

struct ArmoryPicture {
    std::shared_ptr<SharedArmorState> shared = std::make_shared<SharedArmorState>();
    ArmorService service{shared, std::make_shared<ArmorRequestChannel>()};
    AppState app;
    StillWindow window;
    bool folder = true;
    std::optional<ImVec2> pointer;  // the pointer's place, relative to the 3D panel's centre
    bool open_picker = false;
    int frame = 0;

    ArmoryPicture() { app.view = AppView::Armory; }

    void draw() {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const Rect panel{ImVec2(viewport->Pos.x, viewport->Pos.y + kTopBarHeight),
                         ImVec2(viewport->Pos.x + viewport->Size.x,
                                viewport->Pos.y + viewport->Size.y - kStatusBarHeight)};
        ImGui::SetNextWindowPos(panel.min);
        ImGui::SetNextWindowSize(panel.size());
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 10.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(rgb(0x090d14)));
        constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration |
                                            ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings;
        PaintRecorder recorder;
        if (ImGui::Begin("##armory_picture", nullptr, kFlags)) {
            paint_central_background(Painter::window(),
                                     Rect{ImVec2(panel.left() + 20.0f, panel.top() + 10.0f),
                                          ImVec2(panel.right() - 20.0f, panel.bottom() - 10.0f)});
            const nlohmann::json status = nlohmann::json::object();
            show_armory(app.ui,
                        ArmoryInputs{[this]() -> ArmorService& { return service; },
                                     [this]() -> std::optional<std::filesystem::path> {
                                         if (!folder) return std::nullopt;
                                         return std::filesystem::path("/games/wows");
                                     },
                                     [&] { view_header(AppView::Armory, app, status, false); },
                                     [] {}, &window});
        }
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
        steer_pointer(recorder);
        ++frame;
    }

    // Moves the pointer over the ship, or clicks the picker button, from the first frame's
    // layout; the toolkit sees the events from the next frame on.
    void steer_pointer(const PaintRecorder& recorder) {
        ImGuiIO& io = ImGui::GetIO();
        if (frame == 0 && pointer) {
            if (const auto rect = recorder.widget_rect("armor-panel"))
                io.MousePos = ImVec2(rect->centre().x + pointer->x, rect->centre().y + pointer->y);
        }
        if (open_picker && frame == 0) {
            if (const auto rect = recorder.widget_rect("ship-picker")) {
                io.MousePos = rect->centre();
                io.MouseDown[0] = true;
            }
        }
        if (open_picker && frame == 1) io.MouseDown[0] = false;
        // Away from the list, so no row shows the hover fill.
        if (open_picker && frame == 2) io.MousePos = ImVec2(1.0f, 1.0f);
    }
};

// A picture of the loaded list and ship, changed by `setup`.
ViewFactory picture(std::function<void(ArmoryPicture&)> setup, bool with_ship = true) {
    return [setup = std::move(setup), with_ship](const RenderArgs&) -> DrawFrame {
        auto p = std::make_shared<ArmoryPicture>();
        publish_ship_list(*p->shared, made_up_ships());
        p->app.ui.armory_ship = kShipIndex;
        if (with_ship)
            publish_armor(*p->shared, kShipIndex,
                          std::make_shared<const ShipArmor>(
                              testing::synthetic_ship_armor(60000, kShipIndex, "Tidebell")));
        setup(*p);
        return [p] { p->draw(); };
    };
}

const ViewRegistration kNoFolder("armory-nofolder", [](const RenderArgs&) -> DrawFrame {
    auto p = std::make_shared<ArmoryPicture>();
    p->folder = false;
    return [p] { p->draw(); };
});

const ViewRegistration kLoading("armory-loading", [](const RenderArgs&) -> DrawFrame {
    auto p = std::make_shared<ArmoryPicture>();
    p->app.ui.armory_ship = kShipIndex;
    set_reading_game_data(*p->shared, true);
    return [p] { p->draw(); };
});

const ViewRegistration kPicker("armory-picker",
                               picture([](ArmoryPicture& p) { p.open_picker = true; }));

const ViewRegistration kArmory("armory", picture([](ArmoryPicture& p) {
                                   p.app.ui.armory_hidden_sections.insert("Superstructure");
                                   p.pointer = ImVec2(-60.0f, 20.0f);
                               }));

const ViewRegistration kPen("armory-pen", picture([](ArmoryPicture& p) {
                                p.app.ui.armory_pen_view = true;
                                p.app.ui.armory_calibre = 406.0;
                                p.pointer = ImVec2(-60.0f, 20.0f);
                            }));

const ViewRegistration kHe("armory-he", picture([](ArmoryPicture& p) {
                               p.app.ui.armory_shell = 1;
                               p.app.ui.armory_ifhe = true;
                               p.app.ui.armory_calibre = 152.0;
                               p.app.ui.armory_pen_view = true;
                           }));

const ViewRegistration kFailed("armory-failed", picture(
                                                    [](ArmoryPicture& p) {
                                                        publish_armor_failure(
                                                            *p.shared, kShipIndex,
                                                            "load_ship: no ship matches "
                                                            "\"PJSB018\" in the game data");
                                                    },
                                                    false));

}  // namespace

}  // namespace tidebell::render_view
