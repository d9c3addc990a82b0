/*
 * Checks the armory screen in two layers: first the plain functions behind it (default ship,
 * search, column width, placeholder texts), then the whole view drawn in a headless ImGui. For the
 * second layer a fixture owns the view state and a service. A test publishes a ship list or a
 * failure into the shared state, runs frames, looks up texts and widget rectangles in the paint
 * recorder, and drains the request channel to see what the view asked for. Frames have to run
 * before a click, because the click finds its target in the last recording.
 */
#include "ui/armory/armory_view.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "armory/render/pen_rules.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/fonts.hpp"
#include "ui/paint.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;
using testing::RecordingWindow;

// Puts the nation last so it can default, while ShipMeta takes it third, before the class; the
// initializer below swaps them back.
ShipMeta ship(std::string index, std::string name, std::string ship_class, std::uint32_t tier,
              std::string nation = "Japan") {
    return ShipMeta{std::move(index), std::move(name), std::move(nation), std::move(ship_class),
                    tier};
}

// `count` listed ships named "Ship 0", "Ship 1", …
std::vector<ShipMeta> many_ships(std::size_t count) {
    std::vector<ShipMeta> ships;
    // The zero-padded index and the name share the number i, so row 3 is "PX003" and "Ship 3",
    // which the picker tests rely on when they click a row by its index.
    for (std::size_t i = 0; i < count; ++i)
        ships.push_back(ship(fmt::format("PX{:03}", i), fmt::format("Ship {}", i), "DD", 5));
    return ships;
}

TEST(ArmoryView, DefaultShipPrefersTheTestShipThenATierTenBattleship) {
    const ShipMeta yamato = ship("PJSB018", "Yamato", "BB", 10);
    const ShipMeta montana = ship("PASB018", "Montana", "BB", 10, "USA");
    const ShipMeta cruiser = ship("PGSC110", "Hindenburg", "Cruiser", 10, "Germany");
    const ShipMeta low_bb = ship("PBSB105", "Iron Duke", "BB", 5, "U.K.");
    // PJSB018 wins although another tier ten battleship is listed before it.
    EXPECT_EQ(default_ship({montana, cruiser, yamato}), "PJSB018");
    // Without PJSB018 the tier ten cruiser and the tier five battleship are both passed over:
    // class and tier have to match together.
    EXPECT_EQ(default_ship({cruiser, low_bb, montana}), "PASB018");
    EXPECT_EQ(default_ship({cruiser, low_bb}), "PGSC110");
    // An empty list gives no selection rather than an index that names nothing.
    EXPECT_EQ(default_ship({}), std::nullopt);
}

TEST(ArmoryView, SearchMatchesNameClassOrNationAndStopsAfter250Rows) {
    // An empty query matches all 300 ships, so the cap cuts the result. The rows are positions in
    // the list that was passed in, in its order, hence row 249 holds 249.
    const ShipSearch all = search_ships(many_ships(300), "");
    EXPECT_EQ(all.rows.size(), 250u);
    EXPECT_TRUE(all.capped);
    EXPECT_EQ(all.rows[249], 249u);
    // Exactly 250 matches fill the result without setting the flag: capped means that matches were
    // left out, not that the limit was reached.
    const ShipSearch exact = search_ships(many_ships(250), "");
    EXPECT_EQ(exact.rows.size(), 250u);
    EXPECT_FALSE(exact.capped);

    const std::vector<ShipMeta> ships = {
        ship("A", "Bbq Boat", "DD", 6),         ship("B", "Iowa", "BB", 9, "USA"),
        ship("C", "Kiev", "DD", 8, "USSR"),     ship("D", "Atlanta", "Cruiser", 7, "USA"),
        ship("E", "Z-52", "DD", 10, "Germany"), ship("F", "Ägir", "BB", 8, "Germany")};
    struct Case {
        const char* query;
        std::vector<std::size_t> rows;
    };
    // "bb" finds row 0 by name and rows 1 and 5 by class. "usa" must not pick up the USSR ship.
    // The query is not trimmed: " bo" needs the space inside "Bbq Boat", and a lone space matches
    // the one ship with a space in its name. "ägir" shows that case is folded beyond ASCII.
    for (const Case& c : {Case{"bb", {0, 1, 5}}, Case{"usa", {1, 3}}, Case{"ussr", {2}},
                          Case{"ägir", {5}}, Case{" bo", {0}}, Case{" ", {0}}, Case{"xyz", {}}})
        EXPECT_EQ(search_ships(ships, c.query).rows, c.rows) << c.query;
}

TEST(ArmoryView, PresetsHighlightWithinHalfAMillimetreAndSideColumnIsClamped) {
    // The comparison is strict: a difference of 0.4 mm still highlights the preset, one of exactly
    // 0.5 mm does not.
    EXPECT_TRUE(preset_current(406.0, 406.0));
    EXPECT_TRUE(preset_current(406.4, 406.0));
    EXPECT_FALSE(preset_current(406.5, 406.0));
    // A width of 600 is held at the lower bound of 260 and 2000 at the upper bound of 340, while
    // 1000 lands between them at 280.
    EXPECT_FLOAT_EQ(side_column_width(600), 260);
    EXPECT_FLOAT_EQ(side_column_width(1000), 280);
    EXPECT_FLOAT_EQ(side_column_width(2000), 340);
    // The first argument says that the list is there, the second that loading it failed.
    EXPECT_EQ(picker_placeholder(true, false), "Select a ship");
    EXPECT_EQ(picker_placeholder(false, false), "Loading ships…");
    EXPECT_EQ(picker_placeholder(false, true), "Ship list unavailable");
}

// The view against a service without a thread: the test publishes what the thread would and
// reads what the view sent.
struct ArmoryViewTest : ::testing::Test {
    HeadlessImGui gui{1600, 1000};
    RecordingWindow window;
    PaintRecorder recorder;
    // The service is built from this pointer and the channel, so both must be declared before it.
    // The test keeps its own references to publish through one and drain the other.
    std::shared_ptr<SharedArmorState> shared = std::make_shared<SharedArmorState>();
    std::shared_ptr<ArmorRequestChannel> channel = std::make_shared<ArmorRequestChannel>();
    ArmorService service{shared, channel};
    UiState state;
    // Set to false, it makes the folder callback in draw() return nothing, as if no install were
    // found.
    bool folder = true;
    // Counts how often the view asked to choose a folder.
    int folder_picks = 0;
    // Size of the ImGui window that holds the view. It is separate from the display size, so a
    // test can narrow the view alone.
    ImVec2 window_size{1600, 1000};

    ArmoryViewTest() {
        // Stands in for the GPU: creating a texture hands out the non-zero handle 1, updating
        // reports success and destroying does nothing.
        set_texture_uploader({[](const std::uint8_t*, int, int) { return std::uintptr_t{1}; },
                              [](std::uintptr_t) {},
                              [](std::uintptr_t, const std::uint8_t*, int, int) { return true; }});
    }
    // The uploader is set through a free function and not held by the fixture, so it is reset here
    // to keep it from reaching the next test.
    ~ArmoryViewTest() override { set_texture_uploader({}); }

    void draw() {
        // Clearing first means the recorder holds just the latest frame, so a text that has
        // vanished is no longer found.
        recorder.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(window_size);
        ImGui::Begin("armory", nullptr, ImGuiWindowFlags_NoDecoration);
        show_armory(state, ArmoryInputs{[this]() -> ArmorService& { return service; },
                                        [this]() -> std::optional<std::filesystem::path> {
                                            if (!folder) return std::nullopt;
                                            return std::filesystem::path("/games/wows");
                                        },
                                        [] {}, [this] { ++folder_picks; }, &window});
        ImGui::End();
    }
    // Two frames by default: what input or a published list changes during one frame is on screen
    // by the next.
    void frames(int count = 2) {
        gui.frames(count, [&] { draw(); });
    }
    // Aims at the centre of the widget's rectangle in the last recording, so the widget must have
    // been drawn already. A failed ASSERT returns from this helper alone; the calling test goes
    // on.
    void click(const char* widget) {
        const auto rect = recorder.widget_rect(widget);
        ASSERT_TRUE(rect) << widget;
        gui.click(rect->centre().x, rect->centre().y, [&] { draw(); });
    }
};

TEST_F(ArmoryViewTest, WithoutAGameFolderOnlyThePromptIsDrawnAndNothingIsSent) {
    // Must be set before the first frame, or the view would already have seen a folder and could
    // have sent its request.
    folder = false;
    frames();
    EXPECT_NE(recorder.find_text("World of Warships install not found"), nullptr);
    EXPECT_EQ(recorder.find_text("Loading ships…"), nullptr);
    EXPECT_TRUE(channel->drain().empty());
    click("Choose game folder");
    EXPECT_EQ(folder_picks, 1);
}

TEST_F(ArmoryViewTest, AsksForTheListOnceThenSelectsTheDefaultAndRequestsItsMesh) {
    frames(3);
    EXPECT_NE(recorder.find_text("Loading ships…"), nullptr);
    EXPECT_NE(recorder.find_text("Pick a ship to inspect its armor"), nullptr);
    EXPECT_NE(recorder.find_text("No ship selected"), nullptr);
    EXPECT_NE(recorder.find_text("PENETRATION MODEL"), nullptr);
    // Three frames, yet one request. An empty optional asks for the ship list, an index asks for
    // that ship's mesh. Draining also empties the channel, so the check further down sees later
    // requests alone.
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{std::nullopt});

    // Montana comes first, so selecting PJSB018 shows that the default rule was applied and not
    // simply the first row taken.
    publish_ship_list(*shared, {ship("PASB018", "Montana", "BB", 10, "USA"),
                                ship("PJSB018", "Yamato", "BB", 10)});
    frames(3);
    EXPECT_EQ(state.armory_ship, "PJSB018");
    // Again three frames and a single request: the mesh is not asked for anew while it is loading.
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{"PJSB018"});
    EXPECT_NE(recorder.find_text("Yamato"), nullptr);
    EXPECT_NE(recorder.find_text("Battleship"), nullptr);
    EXPECT_NE(recorder.find_text("Tier X"), nullptr);
    EXPECT_NE(recorder.find_text("Loading armor mesh…"), nullptr);
}

TEST_F(ArmoryViewTest, AnUnlistedSelectionStaysAndItsMeshIsStillRequested) {
    // Chosen before the list is known to the view, as a selection that the list does not contain.
    // It must not be replaced by the default, although the texts fall back to "no ship". As the
    // list is already published, the mesh request is the sole one in the channel.
    state.armory_ship = "PZZZ999";
    publish_ship_list(*shared, {ship("PJSB018", "Yamato", "BB", 10)});
    frames();
    EXPECT_EQ(state.armory_ship, "PZZZ999");
    EXPECT_NE(recorder.find_text("Select a ship"), nullptr);
    EXPECT_NE(recorder.find_text("No ship selected"), nullptr);
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{"PZZZ999"});
}

TEST_F(ArmoryViewTest, AFailedListSaysSoAndTryAgainAsksOnceMore) {
    publish_ship_list_failure(*shared, "ships: game data unreadable");
    frames();
    EXPECT_NE(recorder.find_text("Ship list unavailable"), nullptr);
    // Throws away whatever was sent before the click, so that the last check counts the retry
    // alone.
    channel->drain();
    click("Try again");
    // The click itself clears the failure; the next frames then find neither list nor failure and
    // ask again, once.
    EXPECT_FALSE(ship_list_failure(service));
    frames();
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{std::nullopt});
}

TEST_F(ArmoryViewTest, PickerPopupListsShipsAndClosesOnEscapeOrAPick) {
    auto ships = many_ships(300);
    // Replaces "Ship 0" with the preferred default, so the selection is known before a row is
    // picked.
    ships[0] = ship("PJSB018", "Yamato", "BB", 10);
    publish_ship_list(*shared, ships);
    frames();
    click("ship-picker");
    frames();
    // The popup shows rows 0 to 249, so "Ship 249" is the last one inside the cap and "Ship 250"
    // the first one outside it.
    EXPECT_NE(recorder.find_text("Ship 249"), nullptr);
    EXPECT_EQ(recorder.find_text("Ship 250"), nullptr);
    EXPECT_NE(recorder.find_text("… keep typing to narrow it down"), nullptr);

    gui.press_key(Key::Escape);
    frames();
    // With the popup closed no row is painted, and the selection is still the default: Escape
    // picks nothing.
    EXPECT_EQ(recorder.find_text("Ship 3"), nullptr);
    EXPECT_EQ(state.armory_ship, "PJSB018");

    click("ship-picker");
    // One frame draws the popup before the keys arrive. The test never clicks the search field, so
    // opening the popup has to give it the keyboard.
    frames(1);
    gui.type_text("ship 3");
    frames();
    // "ship 3" matches Ship 3 and Ship 30 to 39, eleven rows of the 300, far below the cap, so the
    // hint disappears.
    EXPECT_EQ(recorder.find_text("… keep typing to narrow it down"), nullptr);
    EXPECT_EQ(state.armory_search, "ship 3");
    click("ship:PX003");
    EXPECT_EQ(state.armory_ship, "PX003");
    frames();
    // PX030 matched the search as well, so its missing row proves that the pick closed the popup.
    EXPECT_EQ(recorder.widget_rect("ship:PX030"), std::nullopt);
    EXPECT_NE(recorder.find_text("Ship 3"), nullptr);  // on the button and the ship card
}

TEST_F(ArmoryViewTest, ShellAndViewControlsEditTheViewState) {
    publish_ship_list(*shared, {ship("PJSB018", "Yamato", "BB", 10)});
    frames();
    // The IFHE switch belongs to HE and is absent for the shell the state starts with.
    EXPECT_EQ(recorder.widget_rect("IFHE"), std::nullopt);
    ASSERT_NE(recorder.find_text("Penetration"), nullptr);
    click("calibre:406");
    EXPECT_DOUBLE_EQ(state.armory_calibre, 406.0);
    // The click changed the state; new frames are needed before the chip is painted in its
    // highlighted colour.
    frames();
    const PaintRecord* chip = recorder.find_text("406");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->colour, rgb(0xfff1f2));

    click("HE");
    EXPECT_EQ(state.armory_shell, 1);
    frames();
    EXPECT_TRUE(recorder.widget_rect("IFHE"));
    // HE penetration follows from the calibre, so the field for a penetration value goes away.
    EXPECT_EQ(recorder.widget_rect("penetration"), std::nullopt);
    const auto texts = recorder.of_kind(PaintKind::Text);
    // 406 / 6 = 67.67, floored to 67. The match is on the start because the card wraps its summary
    // into several lines.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const PaintRecord& r) {
        return r.text.starts_with("406 mm HE penetrates ≤ 67 mm");
    }));

    click("SAP");
    // The capitalised id is the view tab; the lower-case "penetration" is the input field.
    // Switching shell and view must leave the penetration value at 700.
    click("Penetration");
    EXPECT_TRUE(state.armory_pen_view);
    EXPECT_DOUBLE_EQ(state.armory_penetration, 700.0);
}

// A character outside the always-baked set rebuilds the whole font atlas the first time it is
// drawn, and the Armory opens while a ship loads on a worker: its own texts must need none.
TEST_F(ArmoryViewTest, EveryTextOfEveryShellIsInTheAlwaysBakedCharacters) {
    publish_ship_list(*shared, {ship("PJSB018", "Yamato", "BB", 10)});
    for (std::uint8_t shell : {0, 1, 2}) {
        state.armory_shell = shell;
        frames();
        // The penetration card's summary, where "≤" is, among them.
        const std::string summary = penetration_summary(shell_spec(state));
        const auto texts = recorder.of_kind(PaintKind::Text);
        // The summary is painted in wrapped lines, so a recorded text has to be a beginning of it.
        // The length check rules out empty or very short texts, which would match without being
        // the summary's first line.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const PaintRecord& r) {
            return summary.starts_with(r.text) && r.text.size() > 10;
        })) << summary;
        for (const PaintRecord& text : texts)
            EXPECT_TRUE(glyphs_not_baked(text.text, {}).empty()) << text.text;
    }
}

TEST_F(ArmoryViewTest, PickerBarWrapsOntoMoreLinesInANarrowWindow) {
    publish_ship_list(*shared, {ship("PJSB018", "Yamato", "BB", 10)});
    // 1600 points hold the bar on one line; 800 (a 1600-pixel window at zoom 2) do not.
    for (const float width : {1600.0f, 800.0f, 1600.0f}) {
        SCOPED_TRACE(width);
        // The display stays 1600 wide. Going back to 1600 at the end checks that the bar returns
        // to one line after it has wrapped.
        window_size = ImVec2(width, 1000);
        frames(3);
        const float right = width - ImGui::GetStyle().WindowPadding.x;
        std::vector<Rect> items;
        // The order matters: the checks below take the first entry as the picker button and the
        // last as the view tab.
        for (const char* widget :
             {"ship-picker", "SAP", "calibre:152", "penetration", "Armor", "Penetration"}) {
            const auto rect = recorder.widget_rect(widget);
            ASSERT_TRUE(rect) << widget;
            EXPECT_LE(rect->right(), right) << widget;
            items.push_back(*rect);
        }
        const Rect& button = items.front();
        const Rect& view_tab = items.back();
        if (width > 1000.0f) {
            // On one line the centres agree to within 4 points, since the widgets may differ in
            // height.
            EXPECT_NEAR(view_tab.centre().y, button.centre().y, 4.0f);
        } else {
            EXPECT_GE(view_tab.top(), button.bottom() + 8.0f);
        }
    }
}

TEST_F(ArmoryViewTest, SearchPopupEndsAboveTheBottomOfALowWindow) {
    publish_ship_list(*shared, many_ships(300));
    // The display has to shrink along with the window, because the popup is a window of its own
    // and could otherwise reach below the view.
    ImGui::GetIO().DisplaySize = ImVec2(800, 500);
    window_size = ImVec2(800, 500);
    frames();
    click("ship-picker");
    frames(3);
    // A drawn row proves that the popup is open. ImGui keeps a window's record after it closes, so
    // finding it by name would not be enough.
    ASSERT_TRUE(recorder.widget_rect("ship:PX001"));
    const ImGuiWindow* popup = ImGui::FindWindowByName("##ship_popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_LE(popup->Pos.y + popup->Size.y, 500.0f);
    // Still a list of several rows, not a sliver.
    EXPECT_GE(popup->Size.y, 200.0f);
}

}  // namespace
}  // namespace tidebell::ui
