// The clan records that the statistics provider answers and the clan code builds: one clan's
// clan-battle standing (`ClanEntry`) and the clan dashboard (`ClanStats`). Plain records only,
// so that the statistics provider, the clan code and the window can all include them; their JSON
// forms and readers live with the clan code (clan/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidebell {

// One clan's standing, found by its tag.
struct ClanEntry {
    std::optional<double> ratings_winrate;  // win rate in clan-battle ratings, percent
    std::string tag;
    std::string last_season_league;  // last season's league, else the clan-battle league
};

// The clan code always knows the three shown counts (0 when its source gives none). A count is
// absent only in a dashboard the window read from an answer that lacks it; it shows as a dash.
struct ClanActivity {
    std::optional<std::int64_t> members_active = 0;
    std::optional<std::int64_t> members_total = 0;
    std::optional<std::int64_t> battles_last_7d = 0;
    std::int64_t battles_last_30d = 0;
    std::optional<double> participation_pct;
};

// One period of the clan's win-rate trend.
struct WrTrendRow {
    std::string period;
    std::optional<double> win_rate;
    std::int64_t battles = 0;
};

// One clan-battle team of the clan ("Alpha", "Bravo").
struct DivisionRow {
    std::string name;
    std::optional<double> win_rate;
    std::int64_t battles = 0;
    std::string league;            // display label of the team's standing
    std::int64_t season_rank = 0;  // season rank, or the division rating from the ladder
    std::string cw_league;         // "Hurricane", "Typhoon", "Storm", "Gale" or "Squall"
};

struct RecruitCandidate {
    std::string name;
    std::optional<double> account_pr;
    std::optional<double> win_rate;
    std::optional<std::int64_t> battles;
    std::string clan_tag;
    std::optional<std::int64_t> account_id;  // when the service names the player
    std::string region;                      // the player's region, when the service gives one
};

struct ClanRecruitment {
    std::optional<double> suggested_min_pr;
    std::optional<double> avg_recruit_wr;
    std::optional<double> suggested_min_wr;
    std::vector<RecruitCandidate> top_candidates;
};

// The player shown beside the clan.
struct PlayerOverview {
    std::int64_t account_id = 0;
    std::string nickname;
    std::string region = "eu";
    std::int64_t battles = 0;
    std::optional<double> win_rate;
    std::optional<double> pr;
    std::optional<double> avg_damage;
    std::string clan_tag;
};

// The clan dashboard. A default-made record is the empty one every source starts from: region
// "eu", mode "clan", everything else empty, zero, absent or false.
struct ClanStats {
    std::string tag;
    std::string region = "eu";
    bool mock = false;          // sample data, not a real clan's
    std::string error;          // empty: none
    std::string mode = "clan";  // "clan", or "player" for one player without a clan
    std::string name;
    bool members_real = false;
    bool activity_real = false;
    bool divisions_real = false;
    std::string data_note;
    std::string emblem_url;
    std::string emblem_fallback_url;
    ClanActivity activity;
    std::vector<WrTrendRow> wr_trends;
    std::vector<DivisionRow> divisions;
    ClanRecruitment recruitment;
    PlayerOverview player_overview;
};

}  // namespace tidebell
