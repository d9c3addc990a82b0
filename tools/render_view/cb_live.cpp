// The CB Live tab in the central panel, in demo mode with the status of
// tests/fixtures/ui/cblive_status.json (or --fixture), whose own clan is REEFS: "cblive-ladder"
// (REEFS marked with its projection), "cblive-matches", "cblive-endscreen" (demo game 1 in
// streamer mode), "cblive-reconstructed" (demo game 6); and outside demo mode "cblive-loading"
// (no answers yet) and "cblive-ladder-error" (a failed ladder fetch); answers with odd keys
// (floats where counts are usual, missing keys, a row that is not an object): "cblive-odd-matches",
// "cblive-odd-ladder", "cblive-odd-endscreen"; answers that cannot be read:
// "cblive-unreadable-matches", "cblive-unreadable-ladder", "cblive-unreadable-endscreen".
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_commands.hpp"
#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/clan/cb_demo.hpp"
#include "ui/clan/cb_texts.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;

json read_status(const RenderArgs& args) {
    const std::filesystem::path path =
        args.fixture.empty()
            ? std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "cblive_status.json"
            : std::filesystem::path(args.fixture);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
}

struct CbPicture {
    AppState state;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    StillWindow window;
    bool demo = true;
};

DrawFrame picture(const RenderArgs& args, bool demo,
                  const std::function<void(CbPicture&)>& adjust) {
    auto p = std::make_shared<CbPicture>();
    // The fixture's names of the player, on the battle status record the tab reads.
    const CbSelf self = cb_self_from_status(read_status(args));
    BattleStatus& status = p->state.live.status.status;
    status.self_clan_tag = self.clan_tag;
    status.self_name = self.name;
    status.wg_auth.clan_tag = self.sign_in_clan_tag;
    status.wg_auth.nickname = self.nickname;
    p->demo = demo;
    p->state.nav.view = AppView::CbLive;
    if (demo) {
        // What the commands answer in demo mode.
        store_answer(p->state.clan.cb_matchups, json{{"ready", true}, {"matchups", json::array()}},
                     decode_cb_matchups);
        store_answer(p->state.clan.cb_ladder, json{{"ready", true}, {"standings", json::array()}},
                     decode_cb_ladder);
    }
    adjust(*p);
    return [p] {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const Rect panel{ImVec2(viewport->Pos.x, viewport->Pos.y + kTopBarHeight),
                         ImVec2(viewport->Pos.x + viewport->Size.x,
                                viewport->Pos.y + viewport->Size.y - kStatusBarHeight)};
        draw_central_panel(panel, p->state,
                           CentralPanelInputs{p->demo, {}, &p->window, &p->commands});
    };
}

CbGame demo_game(std::size_t index) {
    return demo_matchups(system_utc_seconds())[index];
}

const ViewRegistration kLadder("cblive-ladder", [](const RenderArgs& args) {
    return picture(args, true, [](CbPicture& p) { p.state.nav.cb_view = CbView::Ladder; });
});
const ViewRegistration kMatches("cblive-matches", [](const RenderArgs& args) {
    return picture(args, true, [](CbPicture& p) { p.state.nav.cb_view = CbView::Matches; });
});
const ViewRegistration kEndScreen("cblive-endscreen", [](const RenderArgs& args) {
    return picture(args, true, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Matches;
        p.state.prefs.streamer_mode = true;
        p.state.clan.cb_selected = demo_game(0);
    });
});
const ViewRegistration kReconstructed("cblive-reconstructed", [](const RenderArgs& args) {
    return picture(args, true, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Matches;
        p.state.clan.cb_selected = demo_game(5);
    });
});
const ViewRegistration kLoading("cblive-loading", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture&) {});
});
const ViewRegistration kLadderError("cblive-ladder-error", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Ladder;
        store_answer(p.state.clan.cb_matchups, json{{"ready", true}, {"matchups", json::array()}},
                     decode_cb_matchups);
        store_answer(p.state.clan.cb_ladder,
                     json{{"ready", true},
                          {"error", "Server error (HTTP 503)"},
                          {"standings", json::array()}},
                     decode_cb_ladder);
    });
});

// Games, clans and players as the service may write them
// (tests/fixtures/ui/cblive_odd_answers.json): floats where counts are usual, a game without a
// winner or clans, a ladder row without a tag, a player without survival beside a text ship id, and
// rows that are not objects.
json odd_answers() {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" /
                     "cblive_odd_answers.json");
    return json::parse(in, nullptr, false);
}

void store_odd(CbPicture& p, const json& matchups, const json& ladder) {
    store_answer(p.state.clan.cb_matchups, matchups, decode_cb_matchups);
    store_answer(p.state.clan.cb_ladder, ladder, decode_cb_ladder);
}

const json kEmptyLadder = {{"ready", true}, {"standings", json::array()}};

json odd_matchups(const json& odd) {
    json games = json::array({odd["game"]});
    for (const json& other : odd["other_games"])
        games.push_back(other);
    return {{"ready", true}, {"season", 34.0}, {"matchups", games}};
}

const ViewRegistration kOddMatches("cblive-odd-matches", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Matches;
        store_odd(p, odd_matchups(odd_answers()), kEmptyLadder);
    });
});
const ViewRegistration kOddLadder("cblive-odd-ladder", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Ladder;
        const json odd = odd_answers();
        store_odd(p, odd_matchups(odd), json{{"ready", true}, {"standings", odd["standings"]}});
    });
});
const ViewRegistration kOddEndScreen("cblive-odd-endscreen", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Matches;
        const json odd = odd_answers();
        store_odd(p, odd_matchups(odd), kEmptyLadder);
        p.state.clan.cb_selected = decode_cb_game(odd["game"]).value;
        store_answer(p.state.clan.cb_detail, json{{"ready", true}, {"roster", odd["teams"].dump()}},
                     decode_cb_detail);
    });
});
const ViewRegistration kUnreadableMatches("cblive-unreadable-matches", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Matches;
        store_odd(p, json{{"ready", true}, {"matchups", "none"}}, kEmptyLadder);
    });
});
const ViewRegistration kUnreadableLadder("cblive-unreadable-ladder", [](const RenderArgs& args) {
    return picture(args, false, [](CbPicture& p) {
        p.state.nav.cb_view = CbView::Ladder;
        store_odd(p, odd_matchups(odd_answers()),
                  json{{"ready", true}, {"standings", {{"rank", 1}}}});
    });
});
const ViewRegistration kUnreadableEndScreen(
    "cblive-unreadable-endscreen", [](const RenderArgs& args) {
        return picture(args, false, [](CbPicture& p) {
            p.state.nav.cb_view = CbView::Matches;
            const json odd = odd_answers();
            store_odd(p, odd_matchups(odd), kEmptyLadder);
            p.state.clan.cb_selected = decode_cb_game(odd["game"]).value;
            store_answer(p.state.clan.cb_detail, json{{"ready", true}, {"roster", "{\"teamA\": ["}},
                         decode_cb_detail);
        });
    });

}  // namespace

}  // namespace tidebell::render_view
