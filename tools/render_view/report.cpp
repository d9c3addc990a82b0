// The post-battle report's sections on their own, until the History page draws them:
// "report-damage" (the made-up results report of tests/fixtures/ui/report_results.json, or
// --fixture), "report-damage-enemies" (the same scrolled to the enemies' table),
// "report-damage-demo" (the demo battle's damage section, as the History tab shows it in demo
// mode), "report-team-tables" (the two team tables of the live demo battle of
// tests/fixtures/ui/battle_live.json) and "report-team-tables-sorted" (sorted by DMG, searching
// for "mist").
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/demo.hpp"
#include "players/player_row.hpp"
#include "render_view.hpp"
#include "ui/layout.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/report_damage.hpp"
#include "ui/report/report_rows.hpp"
#include "ui/report/team_table.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/state.hpp"

namespace tidebell::render_view {
namespace {

using namespace ui;
using nlohmann::json;

// Turns JSON into report rows once, in a view's factory, and draws them on every frame through a
// closure that shares ownership of the picture. DamagePicture and TeamPicture hold the decoded
// data and any state the sections keep between frames, and both draw inside panel. The
// registrations differ in what they load and in the scroll position, sort order or search text
// they set. No file is read while drawing.
json read_fixture(const RenderArgs& args, const char* name) {
    // A given --fixture replaces the whole path, so name then has no effect.
    const std::filesystem::path path =
        args.fixture.empty() ? std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / name
                             : std::filesystem::path(args.fixture);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Exceptions are off, so malformed text, or the empty text of a file that did not open, gives
    // a discarded value that is not an object.
    return json::parse(text.str(), nullptr, false);
}

// A full-window panel with the central panel's margins, its content in a vertical scroll area.
void panel(const char* id, float scroll_y, const std::function<void()>& content) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // Pushed before Begin, which reads the padding for the new window, and popped only after End,
    // so it is also in force while the content is drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18.0f, 16.0f));
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    fill_scroll_area("report_scroll", [&] {
        content();
        // Zero leaves the scroll alone and a negative value means the bottom. GetScrollMaxY relies
        // on the content size measured in an earlier frame, so the bottom is reached only after a
        // first frame has been laid out.
        if (scroll_y != 0.0f)
            ImGui::SetScrollY(scroll_y < 0.0f ? ImGui::GetScrollMaxY() : scroll_y);
    });
    ImGui::End();
    ImGui::PopStyleVar();
}

// In demo mode the section reads state alone, so record and rows keep their defaults; otherwise
// all three are used.
struct DamagePicture {
    AppState state;
    ReplayReport record;
    ResultsRows rows;
    float scroll_y = 0.0f;
    bool demo = false;

    void draw() {
        panel("report_damage", scroll_y, [this] {
            if (demo)
                demo_damage_section(state);
            else
                report_damage_section(state, record, rows);
        });
    }
};

DrawFrame damage_picture(const RenderArgs& args, float scroll_y) {
    auto p = std::make_shared<DamagePicture>();
    // If decoding yields no report, an empty one takes its place. The rows are derived from the
    // record, so it must be set first.
    p->record = decode_replay_report(read_fixture(args, "report_results.json"))
                    .value.value_or(ReplayReport{});
    p->rows = results_rows(p->record, ReplayRatings{}, false);
    p->scroll_y = scroll_y;
    return [p] { p->draw(); };
}

const ViewRegistration kDamage("report-damage",
                               [](const RenderArgs& args) { return damage_picture(args, 0.0f); });
// The -1 is panel's mark for the bottom of the scroll area, not a distance.
const ViewRegistration kDamageEnemies("report-damage-enemies", [](const RenderArgs& args) {
    return damage_picture(args, -1.0f);
});
const ViewRegistration kDamageDemo("report-damage-demo", [](const RenderArgs&) -> DrawFrame {
    auto p = std::make_shared<DamagePicture>();
    p->demo = true;
    // The single demo battle is wrapped in a history answer and stored through
    // decode_history_list, so the section finds it in the report state. --fixture is not read
    // here.
    store_report_answer(p->state.report, p->state.report.history,
                        json{{"available", true}, {"battles", json::array({demo_battle_step()})}},
                        decode_history_list);
    return [p] { p->draw(); };
});

std::vector<PlayerRow> rows_of(const json& status, const char* key) {
    // A missing key or a status that is not an object becomes null JSON, and a failed decode
    // becomes an empty table.
    auto rows = player_rows_from_json(status.is_object() ? status.value(key, json()) : json());
    return rows.value.value_or(std::vector<PlayerRow>{});
}

// A side summary of the battle status, its averages when they are numbers.
SideSummary summary_of(const json& summary) {
    const auto number = [&](const char* key) -> std::optional<double> {
        // The order matters: contains must pass before the const operator[] is used, as that must
        // not be given an absent key. The number 52 gives 52.0, while the string "52" gives no
        // value.
        if (!summary.is_object() || !summary.contains(key) || !summary[key].is_number())
            return std::nullopt;
        return summary[key].get<double>();
    };
    SideSummary out;
    out.avg_ship_pr = number("avg_ship_pr");
    out.avg_account_pr = number("avg_account_pr");
    out.avg_ship_wr = number("avg_ship_wr");
    out.avg_account_wr = number("avg_account_wr");
    out.avg_damage = number("avg_damage");
    // Unlike the averages, a missing count becomes 0 instead of staying empty. The cast drops any
    // fraction, so 7.9 would give 7.
    out.players_with_stats = static_cast<std::int64_t>(number("players_with_stats").value_or(0.0));
    return out;
}

struct TeamPicture {
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    SideSummary ally_summary;
    SideSummary enemy_summary;
    std::string search;
    RosterSort sort = RosterSort::None;
    // Lives in the picture, not in draw, so a row selected in one frame is still selected in the
    // next.
    std::optional<ResultRow> selected;

    void draw() {
        panel("report_teams", 0.0f, [this] {
            // The top players are worked out again on each frame from the full rows, so the search
            // text does not change which accounts are passed.
            report_team_tables(allies, enemies, ally_summary, enemy_summary, search,
                               top_player_account(allies), top_player_account(enemies), sort,
                               RatingMetric::Pr, selected);
        });
    }
};

DrawFrame team_picture(const RenderArgs& args, RosterSort sort, std::string search) {
    auto p = std::make_shared<TeamPicture>();
    const json status = read_fixture(args, "battle_live.json");
    p->allies = rows_of(status, "allies");
    p->enemies = rows_of(status, "enemies");
    // An absent summary is passed on as null, which summary_of turns into empty averages and a
    // count of 0.
    p->ally_summary = summary_of(status.value("ally_summary", json()));
    p->enemy_summary = summary_of(status.value("enemy_summary", json()));
    p->sort = sort;
    p->search = std::move(search);
    return [p] { p->draw(); };
}

const ViewRegistration kTeams("report-team-tables", [](const RenderArgs& args) {
    return team_picture(args, RosterSort::None, "");
});
// Reads the same battle as the plain view; only the sort and the search text differ.
const ViewRegistration kTeamsSorted("report-team-tables-sorted", [](const RenderArgs& args) {
    return team_picture(args, RosterSort::Dmg, "mist");
});

}  // namespace

}  // namespace tidebell::render_view
