// The Armory's pictures, drawn from the synthetic ship and a made-up list of 300 ships through a
// service without a thread (the picture publishes what the thread would): "armory-nofolder"
// (also "armory-nofolder-nodialog": after "Choose game folder" found no folder dialog),
// "armory-loading" (list loading, game data being read), "armory-picker" (the search popup
// open with an empty query), "armory" (thickness view, a plate hovered, one zone hidden),
// "armory-pen" (AP 406 penetration view, a plate hovered), "armory-he" (HE with IFHE) and
// "armory-failed" (the ship's extraction failed).
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "armory/render/ship3d_core.hpp"
#include "render_view.hpp"
#include "support/synthetic_armor.hpp"
#include "ui/armory/armory_view.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/layout.hpp"
#include "ui/state.hpp"
#include "ui/widgets.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

// Builds the Armory pictures by running the real view against state filled in by hand. Each
// registration pairs a view name with a factory; calling the factory makes a fresh ArmoryPicture
// on the heap and returns a closure that draws one frame of it. The ship list, mesh or failure
// goes into the shared state before the first frame, and the service built on that same state is
// what the view gets. Pictures with a hovered plate need more than one frame: the first lays out
// the 3D panel, and later ones draw with the pointer placed inside it.
constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;
// The list entry, the selected ship and the published armour or failure all use this one index, so
// that they refer to the same ship.
constexpr const char* kShipIndex = "PJSB018";

// Puts the ship that has armour first, then 299 fillers whose fields cycle at different lengths,
// so the result is the same on each run. For i = 25 the entry is PX0025, "Fulmar 2", Pan America,
// BB, tier 4. Name and number together give back i, so no two fillers share a full name.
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
        // The remainder runs from 0 to 10, which gives tiers 1 to 11.
        const std::uint32_t tier = static_cast<std::uint32_t>(1 + i % 11);
        ships.push_back({fmt::format("PX{:04}", i),
                         fmt::format("{} {}", kNames[i % kNames.size()], i / kNames.size() + 1),
                         kNations[i % kNations.size()], kClasses[(i * 3) % kClasses.size()], tier});
    }
    return ships;
}

struct ArmoryPicture {
    std::shared_ptr<SharedArmorState> shared = std::make_shared<SharedArmorState>();
    // Built from `shared`, so it has to stay declared after it: members are initialised in
    // declaration order.
    ArmorService service{shared, std::make_shared<ArmorRequestChannel>()};
    AppState app;
    StillWindow window;
    bool folder = true;
    bool no_folder_dialog = false;
    std::string folder_input;
    std::string folder_message;
    std::optional<ImVec2> pointer;  // the pointer's place, relative to the 3D panel's centre
    // The pointer's resolved place in display coordinates. It stays empty until a frame has laid
    // out the panel, and once set it is not worked out again.
    std::optional<ImVec2> pointer_at;
    // Makes the search in plate_point pass over hits that have no further plate behind them.
    bool want_behind = false;
    // The same mesh that is published to the view, kept here for picking. It must be set whenever
    // `pointer` is, because plate_point dereferences it.
    std::shared_ptr<const ShipArmor> mesh;
    bool open_picker = false;

    ArmoryPicture() { app.nav.view = AppView::Armory; }

    // Finds a hit near the wished-for place by picking with a camera and options rebuilt from the
    // current UI state. The options carry the hidden sections and the shell, so the search works
    // with the settings held in that state.
    ImVec2 plate_point(const Rect& rect) const {
        const UiState& ui = app.ui;
        const Camera camera = orbit_camera(
            mesh_frame(*mesh), Orbit{ui.armory_yaw, ui.armory_pitch, ui.armory_distance},
            rect.width(), rect.height());
        const ArmorViewOptions options{&ui.armory_hidden_sections, ui.armory_pen_view,
                                       shell_spec(ui)};
        const PanelArea panel{rect.left(), rect.top(), rect.width(), rect.height()};
        const ImVec2 wish(rect.centre().x + pointer->x, rect.centre().y + pointer->y);
        // Searches outwards along a cross, not over an area: right, left, down, then up, in steps
        // of 2 up to 298. From a wish of (520, 380) it tries that point first, then (522, 380),
        // (518, 380), (520, 382) and (520, 378).
        for (float d = 0.0f; d < 300.0f; d += 2.0f) {
            for (const ImVec2 step : {ImVec2(d, 0), ImVec2(-d, 0), ImVec2(0, d), ImVec2(0, -d)}) {
                const ImVec2 at(wish.x + step.x, wish.y + step.y);
                const auto pick = pick_armor(*mesh, camera, options, panel, {at.x, at.y});
                if (pick && (!want_behind || pick->hover.behind)) return at;
            }
        }
        // Nothing on the cross matched, so the pointer goes to the wished-for place itself.
        return wish;
    }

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
        // Has to exist before the view draws, since the panel's rectangle is asked of it after the
        // window has ended.
        PaintRecorder recorder;
        // The window feeds the toolkit no pointer here, so the picture places it itself.
        if (pointer_at) ImGui::GetIO().MousePos = *pointer_at;
        if (ImGui::Begin("##armory_picture", nullptr, kFlags)) {
            // Dear ImGui chose the hovered window at the start of the frame, before the pointer
            // was moved above. Without this override, items in this window would not count as
            // hovered.
            if (pointer_at) ImGui::GetCurrentContext()->HoveredWindow = ImGui::GetCurrentWindow();
            // The picker keeps its popup open under this key of the view's window.
            if (open_picker)
                ImGui::GetStateStorage()->SetBool(ImGui::GetID("ship-picker-open"), true);
            // The insets of 20 and 10 equal the window padding pushed above, so the background
            // covers just the content area.
            paint_central_background(Painter::window(),
                                     Rect{ImVec2(panel.left() + 20.0f, panel.top() + 10.0f),
                                          ImVec2(panel.right() - 20.0f, panel.bottom() - 10.0f)});
            show_armory(app.ui, ArmoryInputs{[this]() -> ArmorService& { return service; },
                                             [this]() -> std::optional<std::filesystem::path> {
                                                 if (!folder) return std::nullopt;
                                                 return std::filesystem::path("/games/wows");
                                             },
                                             [&] { view_header(AppView::Armory, app, false); },
                                             [] {}, &window, no_folder_dialog,
                                             [this] {
                                                 folder_path_row(folder_input, folder_message,
                                                                 nullptr, 0.5f);
                                             }});
        }
        // End must be called even when Begin returned false, and the style pops likewise stay
        // outside the branch to balance the pushes.
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
        // The pointer goes over the ship once the first frame has laid the panel out: at the
        // first point from the wished-for one that hits a plate (with one behind, when asked).
        if (pointer && !pointer_at) {
            // If the panel was not drawn in this frame there is no rectangle; `pointer_at` then
            // stays empty and the next frame tries again.
            if (const auto rect = recorder.widget_rect("armor-panel"))
                pointer_at = plate_point(*rect);
        }
    }
};

// A picture of the loaded list and ship, changed by `setup`.
ViewFactory picture(std::function<void(ArmoryPicture&)> setup, bool with_ship = true) {
    // Only the closure is made during static initialisation; the ships and the mesh are built when
    // the view is asked for.
    return [setup = std::move(setup), with_ship](const RenderArgs&) -> DrawFrame {
        auto p = std::make_shared<ArmoryPicture>();
        publish_ship_list(*p->shared, made_up_ships());
        p->app.ui.armory_ship = kShipIndex;
        if (with_ship) {
            p->mesh = std::make_shared<const ShipArmor>(
                testing::synthetic_ship_armor(60000, kShipIndex, "Tidebell"));
            publish_armor(*p->shared, kShipIndex, p->mesh);
        }
        // Runs after the defaults are in place, so a setup can override the UI state or publish a
        // result of its own.
        setup(*p);
        // The closure shares ownership of the picture, which keeps the state and the `this`
        // captured by the view's callbacks alive between frames.
        return [p] { p->draw(); };
    };
}

// Bypasses `picture`, so neither a ship list nor armour is published and no ship is selected.
const ViewRegistration kNoFolder("armory-nofolder", [](const RenderArgs&) -> DrawFrame {
    auto p = std::make_shared<ArmoryPicture>();
    p->folder = false;
    return [p] { p->draw(); };
});

const ViewRegistration kNoFolderNoDialog("armory-nofolder-nodialog",
                                         [](const RenderArgs&) -> DrawFrame {
                                             auto p = std::make_shared<ArmoryPicture>();
                                             p->folder = false;
                                             p->no_folder_dialog = true;
                                             return [p] { p->draw(); };
                                         });

// A ship is selected but no list is published, so the view has a choice it cannot yet look up in a
// list.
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
                                   // Left of and above the panel's centre, as y grows downwards.
                                   p.pointer = ImVec2(-120.0f, -20.0f);
                               }));

const ViewRegistration kPen("armory-pen", picture([](ArmoryPicture& p) {
                                p.app.ui.armory_pen_view = true;
                                p.app.ui.armory_calibre = 406.0;
                                p.pointer = ImVec2(-60.0f, 20.0f);
                                // A plate with nothing behind it does not end the search here, so
                                // the hover can show what lies beyond the first plate.
                                p.want_behind = true;
                            }));

// No pointer is set, so plate_point does not run and the first frame's layout is enough.
const ViewRegistration kHe("armory-he", picture([](ArmoryPicture& p) {
                               p.app.ui.armory_shell = 1;
                               p.app.ui.armory_ifhe = true;
                               p.app.ui.armory_calibre = 152.0;
                               p.app.ui.armory_pen_view = true;
                           }));

const ViewRegistration kFailed("armory-failed", picture(
                                                    [](ArmoryPicture& p) {
                                                        // The message spells the index out, so it has to be
                                                        // changed together with kShipIndex. Passing false
                                                        // for `with_ship` leaves this failure as the only
                                                        // armour result published for the ship.
                                                        publish_armor_failure(
                                                            *p.shared, kShipIndex,
                                                            "load_ship: no ship matches "
                                                            "\"PJSB018\" in the game data");
                                                    },
                                                    false));

}  // namespace

}  // namespace tidebell::render_view
