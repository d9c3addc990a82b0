// The Matchmaking tab in the central panel, from the answers the analysis probe wrote in demo
// mode (tests/fixtures/ui/matchmaking_demo.json): "matchmaking" (the demo analysis and the
// server-wide sample, demo on, own scope), "matchmaking-server" (the same under the server-wide
// scope), "matchmaking-sample" (the same estimate with demo off, so its notice shows),
// "matchmaking-empty" (no answer yet), "matchmaking-loading" and "matchmaking-error" (no player
// detected, signed out); "matchmaking-odd" (an analysis under the alternate key names, with
// floats, missing counts and a row that is not an object, beside a server-wide sample under its
// alternates, server-wide scope) and "matchmaking-unreadable" (an analysis that is not an
// object). Each frame moves the toolkit's clock on by --time seconds, so a time
// past a quarter second shows the charts fully grown.
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "central_panel_picture.hpp"
#include "render_view.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/state.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;

json demo_answers(const RenderArgs& args) {
    const std::string path = args.fixture.empty()
                                 ? std::string(TIDEBELL_TEST_FIXTURES) + "/ui/matchmaking_demo.json"
                                 : args.fixture;
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

using MatchmakingPicture = CentralPanelPicture;

DrawFrame picture(const RenderArgs& args, std::optional<json> analysis,
                  std::optional<json> server_wide, bool demo, bool server_scope) {
    auto p = std::make_shared<MatchmakingPicture>();
    p->state.nav.view = AppView::Matchmaking;
    if (analysis)
        store_answer(p->state.clan.matchmaking, std::move(*analysis), decode_matchmaking_analysis);
    if (server_wide)
        store_answer(p->state.clan.mm_global, std::move(*server_wide), decode_mm_global);
    p->state.nav.mm_server_wide = server_scope;
    p->demo = demo;
    p->step = args.time;
    return [p] { p->draw(); };
}

const ViewRegistration kDemo("matchmaking", [](const RenderArgs& args) -> DrawFrame {
    const json answers = demo_answers(args);
    return picture(args, answers["analysis"], answers["server_wide"], true, false);
});

const ViewRegistration kServer("matchmaking-server", [](const RenderArgs& args) -> DrawFrame {
    const json answers = demo_answers(args);
    return picture(args, answers["analysis"], answers["server_wide"], true, true);
});

const ViewRegistration kSample("matchmaking-sample", [](const RenderArgs& args) -> DrawFrame {
    const json answers = demo_answers(args);
    return picture(args, answers["analysis"], answers["server_wide"], false, false);
});

const ViewRegistration kEmpty("matchmaking-empty", [](const RenderArgs& args) -> DrawFrame {
    return picture(args, std::nullopt, std::nullopt, false, false);
});

const ViewRegistration kLoading("matchmaking-loading", [](const RenderArgs& args) -> DrawFrame {
    return picture(args, json{{"loading", true}, {"kind", "matchmaking"}}, std::nullopt, false,
                   false);
});

const ViewRegistration kError("matchmaking-error", [](const RenderArgs& args) -> DrawFrame {
    return picture(args,
                   json{{"region", "eu"},
                        {"error", "No player detected — sign in with Wargaming or start a battle"}},
                   std::nullopt, false, false);
});

const ViewRegistration kOdd("matchmaking-odd", [](const RenderArgs& args) -> DrawFrame {
    const json bucket = [](int n, double pct, double rate) {
        return json{{"n", n}, {"pct", pct}, {"win_rate", rate}};
    }(1, 40.0, 55.0);
    const json analysis = {
        {"region", "eu"},
        {"winRate", "52"},
        {"baseWinRate", 49.5},
        {"sampleBattles", 1234.6},
        {"timeOfDay", json::array()},
        {"winRateByTimeOfDay",
         {{{"label", "Morning"}, {"win_rate", 47.0}, {"battles", 12.0}},
          {{"label", "Evening"}, {"winRate", 53.6}},
          7}},
        {"winRateByPopulation", {{{"label", "Quiet"}, {"winRate", 51.0}}}},
        {"opponentClasses", {{{"shipClass", "DD"}, {"frequency", 31.0}, {"win_rate", 50.2}}}},
        {"class_distribution",
         {{{"class", "DD"}, {"avg", 2.1}, {"buckets", {bucket, {{"n", 2.0}, {"pct", 60}}}}}}},
        {"skill_variance", {{{"label", "Even"}, {"win_rate", 51.0}}, {{"label", "Mixed"}}}}};
    const json server = {
        {"class_distribution",
         {{{"class", "CV"}, {"avg", 0.9}, {"buckets", {{{"n", 1}, {"pct", 70.0}}, "x"}}}}},
        {"skill_variance", {{{"label", "Polarised"}, {"winRate", 47.5}}}},
        {"sampleCount", 14820}};
    return picture(args, analysis, server, false, true);
});

const ViewRegistration kUnreadable("matchmaking-unreadable",
                                   [](const RenderArgs& args) -> DrawFrame {
                                       return picture(args, json::array({"evening"}), std::nullopt,
                                                      false, false);
                                   });

}  // namespace

}  // namespace tidebell::render_view
