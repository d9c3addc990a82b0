// The History tab in the central panel. The made-up answers of tests/fixtures/ui/
// history_made_up.json (20 battles over several days with every outcome, a 12 v 12 results
// report, a scouting report and their ratings) give "history-reading" (the report still
// loading), "history-gate" (the ratings not there yet), "history-results" and
// "history-scouting"; the two real replays read by the program (history_replays.json) give
// "history-header-only" (nothing but the header known), "history-replay-results" (the 2024
// replay's results) and "history-replay-scouting" (the 2020 replay, header roster only);
// "history-demo" is the demo battle's damage section. --fixture replaces the made-up answers.
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "central_panel_picture.hpp"
#include "commands/api_state.hpp"
#include "monitor/demo.hpp"
#include "render_view.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/report/history_records.hpp"
#include "ui/state.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

// Shows the History tab at different stages of loading by filling the report state with stored
// answers instead of waiting for commands. Most registrations read a fixture, choose a battle and
// hand its list, outcomes, report and ratings to picture(), which decodes each into its own slot
// and returns the drawing closure. The demo registration fills only the battle list and turns demo
// mode on. HistoryPicture supplies the program's commands, but their background jobs are dropped,
// so the stored answers are what the tab has to show.
constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;

// With exceptions turned off, a missing or malformed file gives a discarded value here; the first
// key lookup on it is what throws.
json read_fixture(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

json made_up(const RenderArgs& args) {
    return read_fixture(args.fixture.empty()
                            ? std::string(TIDEBELL_TEST_FIXTURES) + "/ui/history_made_up.json"
                            : args.fixture);
}

// Takes no arguments, so --fixture has no effect on the replay pictures.
json real_replays() {
    return read_fixture(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/history_replays.json");
}

// The central panel with the program's own commands on the picture's command state.
struct HistoryPicture : CentralPanelPicture {
    // The job runner returns without calling the job, so no background work starts. This member
    // must stay above program_commands, which is built from it.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    AppCommands program_commands = program_app_commands(api);
    // The base class points into this very object, so a copy would still refer to the original's
    // commands; make_shared builds it in place and it is never copied. Without this line draw()
    // would fall back to the neutral commands.
    HistoryPicture() { commands = &program_commands; }
};

// The History tab over `list` with the battle at `index` selected and its answers.
DrawFrame picture(const RenderArgs& args, json list, json outcomes, std::size_t index,
                  std::optional<json> report, json ratings) {
    // One picture object is shared by the closure and all its copies, so state changed in one
    // frame is still there in the next.
    auto p = std::make_shared<HistoryPicture>();
    p->state.nav.view = AppView::History;
    store_report_answer(p->state.report, p->state.report.history, std::move(list),
                        decode_history_list);
    store_report_answer(p->state.report, p->state.report.player_lookups, std::move(outcomes),
                        decode_replay_outcomes);
    p->state.nav.report_index = index;
    // Without a report the slot stays as it was created, which differs from storing an answer that
    // says it is loading.
    if (report)
        store_report_answer(p->state.report, p->state.report.battle_intel, std::move(*report),
                            decode_replay_report);
    store_report_answer(p->state.report, p->state.report.replay_pr, std::move(ratings),
                        decode_replay_ratings);
    // The step is added to the toolkit's clock before every frame: --time 0.25 moves it on by 0.75
    // over three frames.
    p->step = args.time;
    return [p] { p->draw(); };
}

// The list is const, so nothing is added for a missing key or index: it must hold "battles" with
// more than `index` entries, each with a text "file".
std::string file_at(const json& list, std::size_t index) {
    return list["battles"][index]["file"].get<std::string>();
}

const ViewRegistration kReading("history-reading", [](const RenderArgs& args) -> DrawFrame {
    json answers = made_up(args);
    // Both loading answers name the file of battle 0, the one selected, so they refer to the
    // battle on show.
    const std::string file = file_at(answers["list"], 0);
    return picture(args, answers["list"], answers["outcomes"], 0,
                   json{{"loading", true}, {"kind", "battle_intel"}, {"file", file}},
                   json{{"loading", true}, {"kind", "replay_pr"}, {"file", file}});
});

const ViewRegistration kGate("history-gate", [](const RenderArgs& args) -> DrawFrame {
    json answers = made_up(args);
    const std::string file = file_at(answers["list"], 0);
    // The report is complete and only the ratings are still loading.
    return picture(args, answers["list"], answers["outcomes"], 0, answers["results_report"],
                   json{{"loading", true}, {"kind", "replay_pr"}, {"file", file}});
});

const ViewRegistration kResults("history-results", [](const RenderArgs& args) -> DrawFrame {
    json answers = made_up(args);
    return picture(args, answers["list"], answers["outcomes"], 0, answers["results_report"],
                   answers["ratings"]);
});

const ViewRegistration kScouting("history-scouting", [](const RenderArgs& args) -> DrawFrame {
    json answers = made_up(args);
    // Battle 1 goes with the scouting report; the index and the report have to be changed
    // together.
    return picture(args, answers["list"], answers["outcomes"], 1, answers["scouting_report"],
                   answers["ratings"]);
});

const ViewRegistration kHeaderOnly("history-header-only", [](const RenderArgs& args) -> DrawFrame {
    json replays = real_replays();
    // No outcomes, no report and a null ratings answer leave only the list entry to draw from.
    return picture(args, replays["list"], json::object(), 0, std::nullopt, json());
});

const ViewRegistration kReplayResults("history-replay-results",
                                      [](const RenderArgs& args) -> DrawFrame {
                                          json replays = real_replays();
                                          // Reports are keyed by replay file name, so the name is
                                          // looked up in the list first, with the same index that
                                          // is selected below.
                                          const std::string file = file_at(replays["list"], 0);
                                          return picture(args, replays["list"], json::object(), 0,
                                                         replays["reports"][file],
                                                         json{{"ready", true}});
                                      });

const ViewRegistration kReplayScouting("history-replay-scouting",
                                       [](const RenderArgs& args) -> DrawFrame {
                                           json replays = real_replays();
                                           // Index 1 picks both the report's key and the selected
                                           // battle.
                                           const std::string file = file_at(replays["list"], 1);
                                           return picture(args, replays["list"], json::object(), 1,
                                                          replays["reports"][file],
                                                          json{{"ready", true}});
                                       });

const ViewRegistration kDemo("history-demo", [](const RenderArgs& args) -> DrawFrame {
    // Built by hand rather than through picture(), since the outcomes, report and ratings slots
    // stay unfilled and the selected index keeps its default.
    auto p = std::make_shared<HistoryPicture>();
    p->state.nav.view = AppView::History;
    store_report_answer(p->state.report, p->state.report.history,
                        json{{"available", true}, {"battles", json::array({demo_battle_step()})}},
                        decode_history_list);
    p->demo = true;
    p->step = args.time;
    return [p] { p->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
