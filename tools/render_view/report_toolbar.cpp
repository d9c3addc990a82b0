// The History report's toolbar, for the finished battle of tests/fixtures/share/report_12v12.json
// (or --fixture): "report_toolbar" (every action idle, "Share battle" offered),
// "report_toolbar-busy" (an upload, a publication and a card under way: three progress rows) and
// "report_toolbar-demo" (demo mode: the chat and the card only).
#include "ui/report/report_toolbar.hpp"

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/app_commands.hpp"
#include "commands/api_state.hpp"
#include "monitor/battle_reader.hpp"
#include "render_view.hpp"
#include "share/share_card.hpp"
#include "stats/stats_provider.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

// Parsing runs with exceptions off, so malformed JSON, or a file that can't be opened, comes back
// as a discarded value rather than a throw. The caller still has to cope with that value.
json read_report(const RenderArgs& args) {
    const std::filesystem::path path =
        args.fixture.empty()
            ? std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "share" / "report_12v12.json"
            : std::filesystem::path(args.fixture);
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

// Everything the toolbar is handed by reference, kept together so it lasts from frame to frame.
// The members initialise in declaration order and depend on it: api is built from reader, and
// commands from api, so neither may move above the one it uses.
struct ToolbarPicture {
    AppState state;
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<StatsProvider>());
    std::shared_ptr<ApiState> api =
        api_state_new(reader, [](BackgroundJob) { return std::string(); });
    // The program's own commands on that state.
    AppCommands commands = program_app_commands(api);
    ReplayReport report;
    ReplayReport entry;
    StillWindow window;

    void draw() {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        if (begin_filled_window("##report_toolbar_picture",
                                Rect::from_size(viewport->Pos, viewport->Size), rgb(0x0b111a),
                                ImVec2(18.0f, 18.0f))) {
            label(entry.map_name + " \u00b7 " + entry.mode,
                  TextStyle{FontFamily::Semibold, 13.0f, rgb(0xeef2f6)});
            vertical_space(6.0f);
            report_toolbar(entry.file, state, commands.history, report, entry, window);
        }
        // End stands outside the if because ImGui wants every Begin matched by an End, even when
        // the window has nothing to draw.
        ImGui::End();
    }
};

DrawFrame picture(const RenderArgs& args, bool busy, bool demo) {
    auto p = std::make_shared<ToolbarPicture>();
    json answer = read_report(args);
    // Decoded before the JSON is moved away below. A report that does not decode becomes an empty
    // ReplayReport, so the view still draws.
    p->report = decode_replay_report(answer).value.value_or(ReplayReport{});
    // The toolbar takes a list entry and an opened report separately; here both are copies of one
    // battle, so they agree.
    p->entry = p->report;
    // The same JSON goes in as the stored answer with the same decoder. This must follow the
    // decode above, since the move leaves answer unusable.
    store_answer(p->state.report.battle_intel, std::move(answer), decode_replay_report);
    p->reader->demo.store(demo);
    if (busy) {
        p->api->site_renders_running.store(1);
        p->api->report_publishes_running.store(1);
    }
    // This flag is reached through a free function, not through p, so it is written for the idle
    // and demo pictures too; otherwise a busy value set earlier in the process would show in them.
    share_card_busy().store(busy);
    // The callback owns the picture through p, which keeps the state alive for as long as frames
    // are drawn.
    return [p] { p->draw(); };
}

const ViewRegistration kIdle("report_toolbar",
                             [](const RenderArgs& args) { return picture(args, false, false); });
const ViewRegistration kBusy("report_toolbar-busy",
                             [](const RenderArgs& args) { return picture(args, true, false); });
const ViewRegistration kDemo("report_toolbar-demo",
                             [](const RenderArgs& args) { return picture(args, false, true); });

}  // namespace

}  // namespace tidebell::render_view
