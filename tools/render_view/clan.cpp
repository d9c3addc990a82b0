// The Clan tab in the central panel: "clan" (the dashboard answer of
// tests/fixtures/ui/clan_dashboard.json, real figures, its emblem downloaded as in the program
// but answered with tests/fixtures/ui/clan_emblem.png through the injected fetcher, the job run
// at once on the frame's thread, no network), "clan-demo" (the program's sample clan in
// demo mode, with the built-in emblem), "clan-sample" (the same sample with demo off, so the
// sample-data notice shows), "clan-loading" and "clan-error" (no clan found, signed out),
// "clan-odd" (the fixture's dashboard with floats where counts are usual, values of another type,
// the alternate key names, a trend period that is not an object and candidates with ids) and
// "clan-unreadable" (an answer that is not an object). Each frame moves the toolkit's clock on by
// --time seconds, so a time past a quarter second shows the trend chart fully grown.
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "central_panel_picture.hpp"
#include "clan/clan_records.hpp"
#include "clan/sample_clan.hpp"
#include "commands/api_state.hpp"
#include "render_view.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/clan/clan_emblem.hpp"
#include "ui/state.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;

json fixture_answer(const RenderArgs& args) {
    const std::string path = args.fixture.empty()
                                 ? std::string(TIDEBELL_TEST_FIXTURES) + "/ui/clan_dashboard.json"
                                 : args.fixture;
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

// Every emblem download answered with the fixture emblem, on a made-up statistics address.
void serve_emblem_from_fixture() {
    const std::filesystem::path file =
        std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / "clan_emblem.png";
    IconServices services = default_icon_services();
    services.fetch = [file](const std::string&) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        HttpResult result;
        result.response = HttpResponse{};
        result.response->status = in ? 200 : 404;
        result.response->body = bytes.str();
        return result;
    };
    services.submit = [](BackgroundJob job) {
        job();
        return std::string();
    };
    replace_shared_clan_emblems(services,
                                [] { return std::string("https://api.brinedex.invalid"); });
}

// The sample dashboard the program shows without real clan statistics.
json sample_answer() {
    return clan_dashboard_json(clan_ratings_view("REEFS", "eu"));
}

using ClanPicture = CentralPanelPicture;

DrawFrame picture(const RenderArgs& args, std::optional<json> answer, bool demo) {
    auto p = std::make_shared<ClanPicture>();
    p->state.nav.view = AppView::Clan;
    if (answer)
        store_answer(p->state.clan.clan_dashboard, std::move(*answer), decode_clan_dashboard);
    p->demo = demo;
    p->step = args.time;
    return [p] { p->draw(); };
}

const ViewRegistration kClan("clan", [](const RenderArgs& args) -> DrawFrame {
    serve_emblem_from_fixture();
    return picture(args, fixture_answer(args), false);
});

const ViewRegistration kDemo("clan-demo", [](const RenderArgs& args) -> DrawFrame {
    return picture(args, sample_answer(), true);
});

const ViewRegistration kSample("clan-sample", [](const RenderArgs& args) -> DrawFrame {
    return picture(args, sample_answer(), false);
});

const ViewRegistration kLoading("clan-loading", [](const RenderArgs& args) -> DrawFrame {
    return picture(args, json{{"loading", true}}, false);
});

const ViewRegistration kError("clan-error", [](const RenderArgs& args) -> DrawFrame {
    return picture(args,
                   json{{"error",
                         "No clan detected — join a clan, sign in with Wargaming, or set clan_tag "
                         "in config.json"}},
                   false);
});

const ViewRegistration kOdd("clan-odd", [](const RenderArgs& args) -> DrawFrame {
    json answer = fixture_answer(args);
    if (answer.is_object()) {
        answer["activity"]["members_total"] = 40.0;
        answer["activity"]["members_active"] = "31";
        answer["activity"].erase("battles_last_7d");
        answer["activity"]["battles_7d"] = 119.6;
        answer["wrTrends"].push_back(7);
        answer["divisions"][0]["season_rank"] = 12.0;
        auto& candidates = answer["recruitment"]["top_candidates"];
        if (!candidates.empty()) {
            candidates[0]["account_id"] = 42;
            candidates[0]["region"] = "na";
            candidates[0].erase("account_pr");
            candidates[0]["pr"] = 1800;
        }
        candidates.push_back("not a candidate");
    }
    return picture(args, std::move(answer), false);
});

const ViewRegistration kUnreadable("clan-unreadable", [](const RenderArgs& args) -> DrawFrame {
    return picture(args, json::array({"IRGL"}), false);
});

}  // namespace

}  // namespace tidebell::render_view
