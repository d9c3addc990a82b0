/*
 * Serves one simulated world of players, ships and clans over local HTTP, in the answer shapes of
 * several statistics back ends. Free functions turn world records into JSON, and install_routes
 * registers handlers that parse the path, query or body, look the record up in the shared world
 * and wrap the result as a canned response. Handlers hold a reference to that world, so state
 * changed by one request, such as a noted preload, can be seen by later ones. Registration order
 * matters because a later route wins over an earlier one that matches too. A reset rebuilds the
 * routes and clears the world's state and the recorded requests.
 */
#include "fake_services/fake_stats_service.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "core/decimal.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell::testing {

namespace {

using nlohmann::json;
using namespace fake_world;

// Sections: answers · the service's records · the publisher's records · routes.

// --- Answers ----------------------------------------------------------------------------------

CannedResponse json_answer(const json& value, int status = 200) {
    // Only status and body are given, so the content type keeps its JSON default, with no extra
    // headers and no delay.
    return CannedResponse{status, compact_json(value)};
}

// Unlike publisher_error, this sets a real HTTP 404; routes use it for unknown records and for
// paths that do not fit their pattern.
CannedResponse not_found(const std::string& what) {
    return json_answer({{"error", what}}, 404);
}

// The publisher's answers: {"status": "ok", "meta", "data"}, or an error object with status 200.
CannedResponse publisher_ok(json data, const std::vector<std::int64_t>& hidden = {}) {
    // The count must be read before data is moved into the answer below. For an object it counts
    // keys, so an id asked for twice counts once.
    json meta = {{"count", data.size()}};
    // With no hidden accounts the field is null, not an empty list.
    meta["hidden"] = hidden.empty() ? json(nullptr) : json(hidden);
    return json_answer({{"status", "ok"}, {"meta", std::move(meta)}, {"data", std::move(data)}});
}

// The code travels in the body while the HTTP status stays 200, so a client has to read "status"
// to notice the failure. The value echoes the rejected input, or is null when the parameter was
// missing.
CannedResponse publisher_error(const char* field, const char* message, int code, json value) {
    // A null field becomes JSON null here because a null char pointer cannot be turned into a JSON
    // string.
    return json_answer({{"status", "error"},
                        {"error",
                         {{"field", field ? json(field) : json(nullptr)},
                          {"message", message},
                          {"code", code},
                          {"value", std::move(value)}}}});
}

// Ids of a comma-separated list; none when an item is no decimal id.
std::optional<std::vector<std::int64_t>> id_list(std::string_view text) {
    // Empty text gives an empty list, not none, so callers that require ids must test for that
    // themselves. "12, 34" gives 12 and 34, since each item is trimmed before it is parsed.
    std::vector<std::int64_t> ids;
    while (!text.empty()) {
        const auto comma = text.find(',');
        auto id = parse_decimal_i64(trim_ascii(text.substr(0, comma)));
        // One bad item rejects the whole list; the ids already read are dropped.
        if (!id) return std::nullopt;
        ids.push_back(*id);
        // After the last item the view becomes empty and ends the loop. A trailing comma also
        // leaves an empty rest, so "12," is accepted as one id.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return ids;
}

// The ids of a request body's list of numbers (or of objects holding `key`).
std::vector<std::int64_t> body_ids(const json& list, const char* key = nullptr) {
    std::vector<std::int64_t> ids;
    // A value that is not an array counts as an empty list, so a malformed body gives no ids
    // instead of an exception.
    if (!list.is_array()) return ids;
    for (const auto& item : list) {
        // Without a key, or for an item lacking it, the item itself is tested. An object is no
        // integer, so the check below then skips it.
        const json* value = key && item.is_object() && item.contains(key) ? &item[key] : &item;
        if (value->is_number_integer()) ids.push_back(value->get<std::int64_t>());
    }
    return ids;
}

// --- The service's records --------------------------------------------------------------------

// A player object as the service writes it, for one ship: the account's figures, the ship's
// when the player sailed it, the marks of hidden profiles and players without random battles.
json service_player(const FakeStatsWorld& world, const FakePlayer& player, std::int64_t ship_id) {
    // These four fields are present whatever the player's state. The early returns below then
    // leave out the figures that do not exist, so a reader must test the marks before it expects
    // battles or averages.
    json out = {{"account_id", player.account_id},
                {"brinedex_nickname", player.nickname},
                {"brinedex_region", player.region},
                {"stats_updated_at", kStatsUpdatedAt}};
    // The tag is left out when empty, and it is set before the hidden check, so hidden players
    // still show their clan.
    if (std::string tag = world.clan_tag_of(player); !tag.empty()) out["clan_tag"] = tag;
    if (player.hidden) {
        out["hidden"] = true;
        return out;
    }
    // The totals are tested for zero battles before the averages divide by them.
    const FakeShipRecord total = player.account_totals();
    if (total.battles == 0) {
        out["battles"] = 0;
        out["no_pvp_stats"] = true;
        return out;
    }
    const auto n = static_cast<double>(total.battles);
    out["battles"] = total.battles;
    out["account_wins"] = total.wins;
    // The rate is a percentage, not a fraction: 23 wins in 40 battles give 57.5.
    out["account_wr"] = round_to(static_cast<double>(total.wins) / n * 100.0, 2);
    // std::round returns a double, so this average stays a floating-point value in the JSON
    // although it has no fraction.
    out["account_avg_damage"] = std::round(static_cast<double>(total.damage_dealt) / n);
    out["account_avg_frags"] = round_to(static_cast<double>(total.frags) / n, 2);
    out["account_avg_xp"] = std::round(static_cast<double>(total.xp) / n);
    out["account_pr"] = player.account_pr();
    out["account_pr_estimated"] = false;
    // A null pointer means the player has no record for this ship. The account figures above are
    // kept, and only the ship part is replaced by a mark.
    const FakeShipRecord* ship = player.ship(ship_id);
    if (!ship) {
        out["ship_battles"] = 0;
        out["no_ship_stats"] = true;
        return out;
    }
    const auto m = static_cast<double>(ship->battles);
    // From here the keys without a prefix, such as "wins" and "avg_damage", describe the ship; the
    // account's figures carry "account_". Mixing the two up would give believable but wrong
    // numbers.
    out["ship_battles"] = ship->battles;
    out["wins"] = ship->wins;
    out["ship_wr"] = round_to(static_cast<double>(ship->wins) / m * 100.0, 2);
    out["avg_damage"] = std::round(static_cast<double>(ship->damage_dealt) / m);
    out["frags"] = round_to(static_cast<double>(ship->frags) / m, 2);
    out["avg_xp"] = std::round(static_cast<double>(ship->xp) / m);
    out["pr"] = player.ship_pr(ship_id);
    out["pr_estimated"] = false;
    return out;
}

// Players for (id, ship) pairs as a plain "/api/players" server answers them.
json plain_players(const FakeStatsWorld& world,
                   const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
    // Players come out in the order of the pairs. An unknown id is skipped without a mark, so the
    // list can be shorter than the request and must be matched by account_id, not by position.
    json players = json::array();
    for (const auto& [account_id, ship_id] : pairs) {
        if (auto player = world.player_by_id(account_id))
            players.push_back(service_player(world, *player, ship_id));
    }
    return {{"players", std::move(players)}};
}

// --- The publisher's records ------------------------------------------------------------------

json pvp_block(const FakeShipRecord& totals) {
    // No battles give an empty object instead of a row of zeros, so readers must cope with missing
    // keys.
    if (totals.battles == 0) return json::object();
    // Losses are whatever is not a win, so there are no draws. Survived battles are 35 percent,
    // multiplied before dividing so that small counts do not drop to 0: 40 battles give 1400 / 100
    // = 14.
    return {{"battles", totals.battles},
            {"wins", totals.wins},
            {"losses", totals.battles - totals.wins},
            {"damage_dealt", totals.damage_dealt},
            {"frags", totals.frags},
            {"xp", totals.xp},
            {"survived_battles", totals.battles * 35 / 100}};
}

// One account of the publisher's account information.
json publisher_account(const FakePlayer& player) {
    // The last battle lies 3600 seconds, one hour, before the time of the statistics, so the two
    // timestamps stay in a sensible order.
    json out = {{"account_id", player.account_id},
                {"nickname", player.nickname},
                {"created_at", 1'400'000'000},
                {"last_battle_time", kStatsUpdatedAt - 3600},
                {"hidden_profile", player.hidden}};
    if (player.hidden) {
        // The key stays, with null as its value, for a hidden profile; account information also
        // lists the id under "hidden" in its meta part.
        out["statistics"] = nullptr;
        return out;
    }
    const FakeShipRecord total = player.account_totals();
    // The distance is derived from the battles at 31 each, so 40 battles give 1240. It is the same
    // rule as in publisher_ship, which keeps account and ship figures in proportion.
    out["statistics"] = {
        {"battles", total.battles}, {"distance", total.battles * 31}, {"pvp", pvp_block(total)}};
    return out;
}

// Both the publisher's ship statistics and the service's account copy use this, so the two sources
// agree on a ship's figures.
json publisher_ship(const FakePlayer& player, const FakeShipRecord& ship) {
    return {{"account_id", player.account_id}, {"ship_id", ship.ship_id},
            {"battles", ship.battles},         {"distance", ship.battles * 31},
            {"updated_at", kStatsUpdatedAt},   {"pvp", pvp_block(ship)}};
}

// The service's copy of an account's publisher data: the account information with its ships
// and clan tag.
json service_account_data(const FakeStatsWorld& world, const FakePlayer& player) {
    // Building on publisher_account keeps the copy equal to what the publisher answers for the
    // same player.
    json out = publisher_account(player);
    if (std::string tag = world.clan_tag_of(player); !tag.empty()) out["clan_tag"] = tag;
    // A hidden account has no "ships" key at all, while a visible one without ships has an empty
    // list.
    if (player.hidden) return out;
    json ships = json::array();
    for (const auto& ship : player.ships)
        ships.push_back(publisher_ship(player, ship));
    out["ships"] = std::move(ships);
    return out;
}

// The account-id list of a publisher request, or its error answer.
struct AccountIds {
    // When error is set, ids is empty. Callers test error first and return it as their own answer.
    std::vector<std::int64_t> ids;
    std::optional<CannedResponse> error;
};

// The key is both the parameter read and the field named in the error, which lets clan look-ups
// share this function. Checks run in the order missing, malformed, too many, and the first that
// fails decides the answer.
AccountIds publisher_ids(const RecordedRequest& request, const char* key, std::size_t limit) {
    const std::string text = request.param(key);
    if (text.empty()) return {{}, publisher_error(key, "ACCOUNT_ID_NOT_SPECIFIED", 402, nullptr)};
    auto ids = id_list(text);
    if (!ids) return {{}, publisher_error(key, "INVALID_ACCOUNT_ID", 407, text)};
    // Repeated ids count towards the limit, because the list is not reduced to distinct ids first.
    if (ids->size() > limit)
        return {{}, publisher_error(key, "ACCOUNT_ID_LIST_LIMIT_EXCEEDED", 407, text)};
    // On success there is at least one id: the text was not empty, and id_list then either adds an
    // id or fails.
    return {std::move(*ids), std::nullopt};
}

// The service's clan-battle standing of IRON.
json fake_iron_standing() {
    // Fixed figures; the standings route adds this object once for each asked tag that resolves to
    // this clan.
    return {{"tag", "IRON"}, {"lastSeasonLeague", "Typhoon"}, {"ratingsWinRate", 54.2}};
}

// The service's dashboard of IRON, with its Alpha and Bravo teams.
json fake_iron_dashboard(const std::string& region) {
    // The region is only echoed, with "eu" when the request named none. The figures are the same
    // for each region.
    return {
        {"tag", "IRON"},
        {"region", region.empty() ? "eu" : region},
        {"name", "Iron Tide"},
        {"activity",
         {{"membersActive", 39},
          {"membersTotal", 45},
          {"battlesLast7d", 64},
          {"battlesLast30d", 251},
          {"participationPct", 86.7}}},
        {"wrTrends", json::array({{{"period", "Last Week"}, {"winRate", 54.1}, {"battles", 60}},
                                  {{"period", "This Week"}, {"winRate", 55.0}, {"battles", 64}}})},
        {"divisions", json::array({{{"name", "Alpha"},
                                    {"winRate", 56.2},
                                    {"battles", 58},
                                    {"league", "Typhoon"},
                                    {"rank", 4}},
                                   {{"name", "Bravo"},
                                    {"winRate", 49.0},
                                    {"battles", 33},
                                    {"league", "Storm"},
                                    {"rank", 12}}})},
        {"recruitment", {{"suggestedMinPr", 1600}, {"avgRecruitWr", 55.3}}}};
}

// --- Clan battles ------------------------------------------------------------------------------

// "2026-03-01T20:15:07Z" of a Unix time.
std::string rfc3339(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // Handlers run on the service's threads, so the reentrant form is used: it writes to the local
    // struct, where gmtime would share a static one.
    gmtime_r(&time, &parts);
    // The format gives 20 characters for a four-digit year, plus the terminating zero, so 32 bytes
    // leave room to spare.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Read when a request is answered, so times given as minutes ago stay recent however long the
// service has been running.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The region's clan-battle ladder: IRON among five clans, each row as the service writes it.
struct FakeLadderClan {
    const char* tag;
    const char* name;
    int league;  // 0 hurricane … 4 squall
    int division;
    int public_rating;
    int division_rating;
    int wins;
    int battles;
    // Age of the last battle relative to the request, turned into an absolute time by fake_ladder.
    int minutes_ago;
};
// Rows must stay in ladder order, since a clan's rank is its position here. The league also serves
// as an index into the words of league_word and so has to lie between 0 and 4.
constexpr FakeLadderClan kFakeLadder[] = {
    {"SALT", "Salt Runners", 0, 0, 2140, 2140, 91, 128, 20},
    {"IRON", "Iron Tide", 1, 1, 1975, 75, 23, 40, 8},
    {"NSTAR", "North Star", 1, 2, 1860, 60, 66, 104, 45},
    {"TBELL", "Tidebell Crew", 2, 1, 1540, 40, 52, 97, 90},
    {"DRIFT", "Driftwood", 3, 2, 930, 30, 30, 79, 300},
};

// The caller passes the time in, so the rows of one answer are measured from the same instant.
json fake_ladder(std::int64_t now) {
    json rows = json::array();
    int rank = 0;
    for (const FakeLadderClan& c : kFakeLadder) {
        // Ranks start at 1 because the counter is raised before use. The minutes are widened to 64
        // bits before the multiplication; IRON's 8 minutes put its last battle 480 seconds before
        // now.
        rows.push_back({{"rank", ++rank},
                        {"tag", c.tag},
                        {"name", c.name},
                        {"league", c.league},
                        {"division", c.division},
                        {"publicRating", c.public_rating},
                        {"divisionRating", c.division_rating},
                        {"wins", c.wins},
                        {"battles", c.battles},
                        {"lastBattleAt", rfc3339(now - std::int64_t{c.minutes_ago} * 60)}});
    }
    return rows;
}

// Finished games: ids 9001 to 9004, each with its two teams of seven for the end screen.
struct FakeGame {
    // Also the seed of the generated teams, so a game shows the same players in each answer, and
    // changing an id changes its rosters.
    std::int64_t id;
    const char* clan_a;
    const char* clan_b;
    bool a_won;
    // Survivor counts must lie between 0 and 7, the size of a team, to agree with the number of
    // players fake_team marks as alive.
    int survivors_a;
    int survivors_b;
    const char* map;
    int minutes_ago;
};
// The list runs from the newest game to the oldest, and the matchups route keeps this order
// without sorting.
constexpr FakeGame kFakeGames[] = {
    {9001, "IRON", "NSTAR", true, 5, 2, "Hotspot", 8},
    {9002, "SALT", "IRON", true, 4, 0, "Trap", 25},
    {9003, "TBELL", "DRIFT", false, 1, 6, "Loop", 90},
    {9004, "IRON", "TBELL", true, 6, 3, "Mountain Range", 140},
};

const char* league_word(std::string_view tag) {
    // The order must follow the league numbers of the ladder, as the number is used directly as
    // index: IRON has league 1 and so gets "typhoon".
    static constexpr const char* kWords[] = {"hurricane", "typhoon", "storm", "gale", "squall"};
    for (const FakeLadderClan& c : kFakeLadder)
        if (tag == c.tag) return kWords[c.league];
    // A tag that is not on the ladder gets the lowest league instead of a null pointer.
    return "squall";
}

json fake_matchup(const FakeGame& g, std::int64_t now) {
    // Writes the fields of one team under keys built from its letter: "A" gives "clanA",
    // "clanALeague", "clanADelta" and so on. Both teams therefore have the same set of keys.
    const auto side = [&](json& game, const char* letter, const char* tag, bool won) {
        const std::string key = std::string("clan") + letter;
        game[key] = tag;
        game[key + "League"] = league_word(tag);
        game[key + "Division"] = 1;
        game[key + "Rating"] = 50;
        // The winner gains 21 and the loser drops 19. In game 9001 clan A won, so clanADelta is 21
        // and clanBDelta is -19.
        game[key + "Delta"] = won ? 21 : -19;
        game[key + "RankChange"] = "";
    };
    json game = {{"id", g.id},
                 {"clanASurvivors", g.survivors_a},
                 {"clanBSurvivors", g.survivors_b},
                 {"clanAWon", g.a_won},
                 {"map", g.map},
                 {"playedAt", rfc3339(now - std::int64_t{g.minutes_ago} * 60)},
                 {"source", "agent"},
                 {"season", 27}};
    side(game, "A", g.clan_a, g.a_won);
    // The result is negated for the second team, so a game has exactly one winner.
    side(game, "B", g.clan_b, !g.a_won);
    return game;
}

// Builds a team from the seed alone, without random numbers, so repeated requests for a game
// agree. The seed decides where in the name and ship tables the team starts, and the survivors are
// the first players of the list.
json fake_team(const char* clan, int survivors, std::int64_t seed) {
    // Both tables need seven entries to match the modulus below. Seven consecutive values modulo 7
    // are all different, so no name or ship repeats within a team.
    static constexpr const char* kNames[] = {"Keel_Warden", "Salvo_Sue",  "Helm_Hero",   "Flak_Fan",
                                             "Wake_Rider",  "Anchor_Ann", "Mast_Climber"};
    static constexpr const char* kShips[] = {"Storm Petrel", "Iron Duchess", "Northwind",
                                             "Grey Heron",   "Coral Keep",   "Red Lantern",
                                             "Osprey"};
    json team = json::array();
    for (int i = 0; i < 7; ++i) {
        // Seed 9001 leaves 6 when divided by 7, so IRON's first player is IRON_Mast_Climber in
        // Osprey and the second wraps round to IRON_Keel_Warden in Storm Petrel. Frags stay
        // between 0 and 2 and damage between 42000 and 101000; that first player gets 117013 % 60
        // = 13, thus 55000.
        team.push_back({{"name", std::string(clan) + "_" + kNames[(seed + i) % 7]},
                        {"clan", clan},
                        {"ship", kShips[(seed + i) % 7]},
                        {"survived", i < survivors},
                        {"frags", (seed + i) % 3},
                        {"dmg", 42000 + ((seed * 13 + i * 37) % 60) * 1000}});
    }
    return team;
}

// --- Encyclopedia -----------------------------------------------------------------------------

constexpr std::pair<std::string_view, std::string_view> kClassWords[] = {
    {"CV", "AirCarrier"}, {"BB", "Battleship"}, {"CA", "Cruiser"},
    {"DD", "Destroyer"},  {"SS", "Submarine"},
};

// The publisher's encyclopedia entry of a ship of the world, its contour on the fake icon path.
json encyclopedia_entry(const ShipInfo& ship) {
    // A class code missing from the table leaves the list empty.
    json tags = json::array();
    for (const auto& [code, word] : kClassWords)
        if (ship.ship_class == code) tags.push_back(word);
    // The contour path is relative and carries the ship id as file name. The icon route reads the
    // id back from that name, so the two must change together.
    return {{"localization", {{"mark", {{"en", ship.name}}}}},
            {"level", ship.tier},
            {"tags", std::move(tags)},
            {"nation", ship.nation},
            {"icons", {{"contour", "vehicle/contour/" + std::to_string(ship.ship_id) + ".png"}}}};
}

// A silhouette of the program's own drawings for each class: the contour picture of a ship.
std::string contour_file(std::string_view ship_class) {
    static constexpr std::pair<std::string_view, std::string_view> kFiles[] = {
        {"CV", "midway"}, {"BB", "yamato"}, {"CA", "zao"}, {"DD", "gearing"}, {"SS", "halland"},
    };
    // The drawing for a class code that is not in the table.
    std::string_view name = "moskva";
    for (const auto& [code, file] : kFiles)
        if (ship_class == code) name = file;
    // The path climbs two levels from the fixtures directory to reach the program's assets, so it
    // depends on where the fixtures lie.
    return fake_world_fixtures() + "/../../assets/ships/" + std::string(name) + ".png";
}

// Picks the answer by the method path, which has to begin and end with a slash to match. Data and
// errors alike come back as HTTP 200 with the outcome in the body.
CannedResponse publisher_route(const FakeStatsWorld& world, const std::string& region,
                               std::string_view method, const RecordedRequest& request) {
    // Checked ahead of the method, so a call without an application id gets this error even for an
    // unknown method. An id made of blanks counts as missing.
    if (trim_unicode(request.param("application_id")).empty())
        return publisher_error("application_id", "APPLICATION_ID_NOT_SPECIFIED", 402, nullptr);

    if (method == "/wows/account/list/") {
        const std::string search = request.param("search");
        if (search.empty()) return publisher_error("search", "SEARCH_NOT_SPECIFIED", 402, nullptr);
        // The length is counted in bytes, so a single character that takes three bytes in UTF-8
        // passes.
        if (search.size() < 3)
            return publisher_error("search", "NOT_ENOUGH_SEARCH_LENGTH", 407, search);
        const bool exact = request.param("type") == "exact";
        // A missing or unreadable limit means 100. The clamp below turns 0 into 1 and 500 into
        // 100, and it must come before the cast, which would turn a negative number into a huge
        // size.
        auto limit = parse_decimal_i64(request.param("limit")).value_or(100);
        json data = json::array();
        for (const auto& player :
             world.search(search, region, exact,
                          static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, 100)))) {
            data.push_back({{"nickname", player.nickname}, {"account_id", player.account_id}});
        }
        return publisher_ok(std::move(data));
    }
    if (method == "/wows/account/info/") {
        AccountIds asked = publisher_ids(request, "account_id", 100);
        if (asked.error) return *asked.error;
        json data = json::object();
        std::vector<std::int64_t> hidden;
        for (std::int64_t id : asked.ids) {
            // The look-up includes the region taken from the path, so the same id can give an
            // account in one realm and null in another.
            auto player = world.player_in_region(id, region);
            data[std::to_string(id)] = player ? publisher_account(*player) : json(nullptr);
            // The account already has null statistics; listing its id in the meta part as well
            // tells the client why.
            if (player && player->hidden) hidden.push_back(id);
        }
        return publisher_ok(std::move(data), hidden);
    }
    if (method == "/wows/clans/accountinfo/") {
        AccountIds asked = publisher_ids(request, "account_id", 100);
        if (asked.error) return *asked.error;
        json data = json::object();
        for (std::int64_t id : asked.ids) {
            auto player = world.player_in_region(id, region);
            // Indexing creates the key, and null is stored before the check, so an unknown player
            // or one without a clan still appears in the answer. The reference is used only until
            // the next id is inserted.
            json& entry = data[std::to_string(id)];
            entry = nullptr;
            if (!player || player->clan_id == 0) continue;
            entry = {{"account_id", id},
                     {"account_name", player->nickname},
                     {"clan_id", player->clan_id},
                     {"joined_at", 1'600'000'000},
                     {"role", "commissioned_officer"}};
        }
        return publisher_ok(std::move(data));
    }
    if (method == "/wows/clans/list/") {
        const std::string search = request.param("search");
        if (search.empty()) return publisher_error("search", "SEARCH_NOT_SPECIFIED", 402, nullptr);
        json data = json::array();
        // Clan search has no minimum length and no limit parameter, unlike the account search
        // above.
        for (const FakeClan& clan : world.search_clans(search)) {
            data.push_back({{"clan_id", clan.clan_id},
                            {"tag", clan.tag},
                            {"name", clan.name},
                            {"members_count", clan.members_count},
                            {"created_at", 1'500'000'000}});
        }
        return publisher_ok(std::move(data));
    }
    if (method == "/wows/clans/info/") {
        AccountIds asked = publisher_ids(request, "clan_id", 100);
        if (asked.error) return *asked.error;
        json data = json::object();
        for (std::int64_t id : asked.ids) {
            auto clan = world.clan_by_id(id);
            // An unknown clan id keeps its key with null. Both branches are spelled as json
            // because the conditional needs one common type.
            data[std::to_string(id)] = clan ? json{{"clan_id", clan->clan_id},
                                                   {"tag", clan->tag},
                                                   {"name", clan->name},
                                                   {"members_count", clan->members_count},
                                                   {"created_at", 1'500'000'000}}
                                            : json(nullptr);
        }
        return publisher_ok(std::move(data));
    }
    if (method == "/wows/ships/stats/") {
        // One account per call: "5,6" is answered with the limit error.
        AccountIds asked = publisher_ids(request, "account_id", 1);
        if (asked.error) return *asked.error;
        // Taking the first element is valid because publisher_ids returns at least one id when it
        // reports no error.
        const std::int64_t id = asked.ids.front();
        // A missing or malformed ship list becomes an empty filter, which lets all ships through
        // instead of none.
        auto ship_filter = id_list(request.param("ship_id")).value_or(std::vector<std::int64_t>{});
        auto player = world.player_in_region(id, region);
        json data = json::object();
        std::vector<std::int64_t> hidden;
        // An unknown and a hidden player both give null. Only the hidden one is also listed in the
        // meta part, and that is how a client tells them apart.
        if (!player || player->hidden) {
            data[std::to_string(id)] = nullptr;
            if (player) hidden.push_back(id);
        } else {
            json ships = json::array();
            for (const auto& ship : player->ships) {
                if (ship_filter.empty() || std::find(ship_filter.begin(), ship_filter.end(),
                                                     ship.ship_id) != ship_filter.end())
                    ships.push_back(publisher_ship(*player, ship));
            }
            data[std::to_string(id)] = std::move(ships);
        }
        return publisher_ok(std::move(data), hidden);
    }
    // The 404 here is the code inside the body; the HTTP status is still 200. No parameter is to
    // blame, so the field is null.
    return publisher_error(nullptr, "METHOD_NOT_FOUND", 404, nullptr);
}

// The pairs of an "ids" and "ships" query (the ships list may be shorter: no ship).
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> query_pairs(
    const RecordedRequest& request) {
    // A missing parameter reads as empty text and so as an empty list. A request without ids
    // therefore gives no pairs, not an error.
    auto ids = id_list(request.param("ids"));
    auto ships = id_list(request.param("ships"));
    if (!ids || !ships) return std::nullopt;
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    // The ids decide the length, and surplus ships are ignored. With ids=5,6,7 and ships=100 the
    // pairs are (5,100), (6,0) and (7,0).
    for (std::size_t i = 0; i < ids->size(); ++i)
        pairs.emplace_back((*ids)[i], i < ships->size() ? (*ships)[i] : 0);
    return pairs;
}

// The matchmaking analysis of a player as the older service writes it: snake_case keys and
// some numbers as texts.
json fake_matchmaking_answer(const FakePlayer& player, const std::string& region) {
    // Scales the skill so that 1.0 means a win rate of 50.0, and rounds to one decimal: 1.04 gives
    // 520 / 10 = 52.0.
    const double wr = std::round(player.skill * 500.0) / 10.0;
    // The same key is a number in one entry and a text in the next, as with hour_start 0 and "18",
    // so a reader has to accept both forms within one list.
    return {{"account_id", std::to_string(player.account_id)},
            {"region", region},
            {"time_of_day", json::array({{{"label", "Night"},
                                          {"hour_start", 0},
                                          {"hour_end", "5"},
                                          {"win_rate", wr - 1.0},
                                          {"games", 40}},
                                         {{"label", "Evening"},
                                          {"hour_start", "18"},
                                          {"hour_end", 23},
                                          {"win_rate", "55.25%"},
                                          {"games", "60"}}})},
            {"server_population", json::array({{{"tier", "Low"},
                                                {"population_min", 0},
                                                {"population_max", 8000},
                                                {"wr", wr},
                                                {"battles", 100}}})},
            {"opponent_ship_classes",
             json::array({{{"type", "dd"}, {"pct", "55.56%"}, {"battles", 55}, {"wr", wr}},
                          {{"type", "bb"}, {"pct", 44.44}, {"battles", 45}, {"wr", wr}}})},
            {"class_distribution", json::array()},
            {"skill_variance", nullptr}};
}

// A simulation of a player with camelCase keys: the hit rate asked for as the projection.
json fake_simulation_answer(const FakePlayer& player, const json& body) {
    // The body must be a JSON object, since value() throws on other types; the simulate route
    // checks this before calling.
    const json asked = body.value("hit_rate", json(0.31));
    // A hit rate that is not a number falls back to the current 0.31, which projects no change.
    // Damage grows in proportion: 0.62 doubles 60000 to about 120000, a delta of about 60000.
    const double hit = asked.is_number() ? asked.get<double>() : 0.31;
    return {{"accountId", player.account_id},
            {"playerName", ""},
            {"region", body.value("region", json("eu"))},
            {"current", {{"hitRate", 0.31}, {"avgDamage", 60000}, {"winRate", 52.0}}},
            {"projected", {{"hitRate", hit}, {"avgDamage", 60000 * hit / 0.31}}},
            {"deltas", {{"avgDamage", 60000 * hit / 0.31 - 60000}}},
            {"insight", "From the service."},
            {"mock", false}};
}

}  // namespace

// --- Routes -----------------------------------------------------------------------------------

FakeStatsService::FakeStatsService(int port) : http_(port) {
    install_routes();
}

// The port is read from the running service, so the address is right for a port chosen by the
// system too. Names under .localhost are reserved for the local machine, which lets the service
// keep a host name of its own.
std::string FakeStatsService::site_url() const {
    return "http://" + std::string(kStatsServiceHost) +
           ".localhost:" + std::to_string(http_.port());
}

// Puts routes, world state and recorded requests back without restarting the server, so the port
// and the addresses already handed out stay valid.
void FakeStatsService::reset() {
    // Routes are cleared first because install_routes adds the full set again; without this they
    // would pile up. A request that arrives between the two calls finds no route and gets 404.
    http_.clear_routes();
    install_routes();
    world_.reset_state();
    // Done last, so requests that came in during the earlier steps are dropped from the record as
    // well.
    http_.clear_requests();
}

void FakeStatsService::install_routes() {
    // The handlers capture this reference and outlive the call, so the world must stay at the same
    // address for as long as the routes exist.
    FakeStatsWorld& world = world_;

    http_.on("GET", "/api/monitor/health", [](const RecordedRequest&) {
        return json_answer({{"status", "ok"}, {"error", nullptr}, {"version", "fake-1"}});
    });

    // A player's matchmaking analysis (snake_case keys, numbers partly as texts, as the older
    // service writes them) and simulation (camelCase); before the players routes, which win.
    http_.on("GET", "/api/monitor/players/*", [&world](const RecordedRequest& request) {
        // "/api/monitor/players/<id>/matchmaking"
        std::string_view rest =
            std::string_view(request.path).substr(std::string_view("/api/monitor/players/").size());
        // For "/api/monitor/players/42/matchmaking" the rest is "42/matchmaking": the id is read
        // before the slash and the action from the slash on. The length cut off above must match
        // the route's prefix.
        const auto slash = rest.find('/');
        auto id = parse_decimal_i64(rest.substr(0, slash));
        // The test for a missing slash has to come before substr, which throws when its start lies
        // past the end.
        if (!id || slash == std::string_view::npos || rest.substr(slash) != "/matchmaking")
            return not_found("Not found");
        auto player = world.player_by_id(*id);
        if (!player) return not_found("Player not found");
        return json_answer(fake_matchmaking_answer(*player, request.param("region")));
    });
    // This wildcard also covers "/api/monitor/players/preload", which is why the preload route has
    // to be registered after it.
    http_.on("POST", "/api/monitor/players/*", [&world](const RecordedRequest& request) {
        // "/api/monitor/players/<id>/simulate"
        std::string_view rest =
            std::string_view(request.path).substr(std::string_view("/api/monitor/players/").size());
        const auto slash = rest.find('/');
        auto id = parse_decimal_i64(rest.substr(0, slash));
        if (!id || slash == std::string_view::npos || rest.substr(slash) != "/simulate")
            return not_found("Cannot POST " + request.path);
        auto player = world.player_by_id(*id);
        JsonParse body = parse_json_guarded(request.body);
        // An unknown player, unreadable JSON and a body that is no object share one answer. The
        // object check also protects fake_simulation_answer, which looks keys up in the body.
        if (!player || !body || !body.value->is_object()) return not_found("Player not found");
        return json_answer(fake_simulation_answer(*player, *body.value));
    });
    http_.on("GET", "/api/monitor/players", [&world](const RecordedRequest& request) {
        // Answers known players under "players" and ids still waiting for the indexer under
        // "not_indexed". A client is expected to ask again for the latter.
        auto pairs = query_pairs(request);
        if (!pairs) return json_answer({{"error", "ids and ships must be decimal ids"}}, 400);
        // A set, so an id paired with several ships is polled once per request, not once per pair.
        std::set<std::int64_t> asked;
        for (const auto& [id, ship] : *pairs)
            asked.insert(id);
        // Each request counts once towards the late indexer's polls.
        std::set<std::int64_t> missing;
        for (std::int64_t id : asked) {
            // Ids below 1 are not polled and not reported as waiting; they go straight to the
            // player look-up.
            if (id >= 1 && !world.indexed_now(id)) missing.insert(id);
        }
        json players = json::array();
        for (const auto& [id, ship] : *pairs) {
            // Uses the result stored above instead of polling again. An id that counts as indexed
            // but belongs to no player ends up in neither list.
            if (missing.count(id)) continue;
            if (auto player = world.player_by_id(id))
                players.push_back(service_player(world, *player, ship));
        }
        // The ids come from an ordered set, so "not_indexed" is ascending and free of duplicates
        // whatever the order of the request.
        return json_answer(
            {{"players", std::move(players)},
             {"not_indexed", std::vector<std::int64_t>(missing.begin(), missing.end())}});
    });

    http_.on("POST", "/api/monitor/players/preload", [&world](const RecordedRequest& request) {
        JsonParse body = parse_json_guarded(request.body);
        if (!body || !body.value->is_object() || !body.value->contains("ids"))
            return json_answer({{"error", "ids required"}}, 400);
        // Items that are not integers are skipped without an error: [5, "6", 7] queues 5 and 7 and
        // answers queued 2. If "ids" is not a list, the answer is queued 0.
        std::vector<std::int64_t> ids = body_ids((*body.value)["ids"]);
        // The world is told before the answer is built, so a client that has received the answer
        // can rely on the preload being noted.
        world.note_preload(ids);
        return json_answer({{"queued", ids.size()}, {"ids", ids}});
    });

    http_.on("GET", "/api/monitor/pr-expected", [&world](const RecordedRequest& request) {
        // Keyed by ship id as text, since JSON object keys are strings. The region is echoed below
        // but does not change the values.
        json ships = json::object();
        for (const auto& [id, values] : world.expected_values()) {
            ships[std::to_string(id)] = {
                {"damage", values.damage}, {"frags", values.frags}, {"winrate", values.win_rate}};
        }
        std::string region = request.param("region");
        return json_answer({{"region", region.empty() ? "eu" : region},
                            {"updated_at", kStatsUpdatedAt},
                            {"ships", std::move(ships)}});
    });

    http_.on("GET", "/wg/search/players", [&world](const RecordedRequest& request) {
        std::string region = request.param("region");
        // The default of 5 applies to a missing or unreadable limit, and the range is 1 to 20,
        // narrower than the publisher's. Clamping before the cast keeps negative numbers from
        // becoming huge.
        auto limit = parse_decimal_i64(request.param("limit")).value_or(5);
        json results = json::array();
        for (const auto& player :
             world.search(request.param("q"), region.empty() ? "eu" : region, false,
                          static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, 20)))) {
            // The clan tag is written even when empty, whereas service_player leaves the key out.
            results.push_back({{"account_id", player.account_id},
                               {"nickname", player.nickname},
                               {"region", player.region},
                               {"clan_tag", world.clan_tag_of(player)}});
        }
        return json_answer({{"results", std::move(results)}});
    });

    http_.on("GET", "/wg/player/*", [&world](const RecordedRequest& request) {
        // "/wg/player/lookup/<id>", "/wg/player/<region>/<id>" or ".../<id>/clan".
        std::vector<std::string> parts;
        std::string_view rest =
            std::string_view(request.path).substr(std::string_view("/wg/player/").size());
        // Splits the rest at the slashes: "eu/42/clan" gives three parts. A trailing slash adds no
        // empty part, so "eu/42/" is treated like "eu/42".
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            parts.emplace_back(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        // Guarantees that the first two parts exist before they are indexed below.
        if (parts.size() < 2 || parts.size() > 3) return not_found("Player not found");
        auto id = parse_decimal_i64(parts[1]);
        // The lookup form searches by id alone and reports the region it found. With a third part,
        // "lookup" is taken for a region name further down.
        if (parts[0] == "lookup" && parts.size() == 2) {
            auto player = id ? world.player_by_id(*id) : std::nullopt;
            if (!player) return not_found("Player not found");
            return json_answer({{"accountId", player->account_id},
                                {"nickname", player->nickname},
                                {"region", player->region}});
        }
        auto player = id ? world.player_in_region(*id, parts[0]) : std::nullopt;
        if (!player) return not_found("Player not found");
        if (parts.size() == 3) {
            // The player is looked up before the third part is checked, so an unknown player gets
            // its own message even with a wrong suffix.
            if (parts[2] != "clan") return not_found("Not found");
            std::string tag = world.clan_tag_of(*player);
            // A clan id of 0 means no clan and is written as null.
            return json_answer(
                {{"accountId", player->account_id},
                 {"clanTag", tag},
                 {"clanId", player->clan_id ? json(player->clan_id) : json(nullptr)}});
        }
        return json_answer(service_account_data(world, *player));
    });

    // The plain variant does not ask the indexer, so it neither uses up polls nor reports waiting
    // ids.
    http_.on("GET", "/api/players", [&world](const RecordedRequest& request) {
        auto pairs = query_pairs(request);
        if (!pairs) return json_answer({{"error", "ids and ships must be decimal ids"}}, 400);
        return json_answer(plain_players(world, *pairs));
    });

    http_.on("POST", "/api/players", [&world](const RecordedRequest& request) {
        JsonParse body = parse_json_guarded(request.body);
        // The object check must come first, because indexing other JSON types by name throws. On
        // an object, a missing "players" is created as null and then fails the array test, which
        // leads to the 400.
        if (!body || !body.value->is_object() || !(*body.value)["players"].is_array())
            return json_answer({{"error", "players required"}}, 400);
        std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
        for (const auto& item : (*body.value)["players"]) {
            if (!item.is_object()) continue;
            // Entries without an integer account id are dropped, while a missing or odd ship id
            // becomes 0. So [{"account_id": 5}, {"account_id": "6"}] gives the single pair (5,0).
            const json id = item.value("account_id", json(nullptr));
            const json ship = item.value("ship_id", json(0));
            if (id.is_number_integer())
                pairs.emplace_back(id.get<std::int64_t>(),
                                   ship.is_number_integer() ? ship.get<std::int64_t>() : 0);
        }
        return json_answer(plain_players(world, pairs));
    });

    // Clans: standings by tags, the dashboard, the relay's clan record and the clans site.
    http_.on("GET", "/api/monitor/clans", [&world](const RecordedRequest& request) {
        json clans = json::array();
        // The text is kept in a named string because param returns a temporary; the view that
        // walks over it would otherwise dangle.
        const std::string asked = request.param("tags");
        std::string_view tags = asked;
        while (!tags.empty()) {
            const auto comma = tags.find(',');
            // Only IRON has a standing. Other tags are left out without an error, even when the
            // clan exists.
            if (auto clan = world.clan_by_tag(tags.substr(0, comma)); clan && clan->tag == "IRON")
                clans.push_back(fake_iron_standing());
            tags = comma == std::string_view::npos ? std::string_view() : tags.substr(comma + 1);
        }
        return json_answer({{"clans", std::move(clans)}});
    });
    http_.on("GET", "/api/monitor/clans/*", [&world](const RecordedRequest& request) {
        // "/api/monitor/clans/<tag>/dashboard"
        std::string_view rest =
            std::string_view(request.path).substr(std::string_view("/api/monitor/clans/").size());
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos || rest.substr(slash) != "/dashboard")
            return not_found("Not found");
        // The tag is resolved through the world, then compared with the record's own tag, as IRON
        // is the only clan with a dashboard.
        auto clan = world.clan_by_tag(rest.substr(0, slash));
        if (!clan || clan->tag != "IRON") return not_found("Clan not found");
        return json_answer(fake_iron_dashboard(request.param("region")));
    });
    http_.on("GET", "/wg/clan/*", [&world](const RecordedRequest& request) {
        // "/wg/clan/<region>/<clan id>"
        std::string_view rest =
            std::string_view(request.path).substr(std::string_view("/wg/clan/").size());
        const auto slash = rest.find('/');
        // The clan is found by its id alone; the region in the path has to be there but is not
        // checked.
        auto id = slash == std::string_view::npos ? std::nullopt
                                                  : parse_decimal_i64(rest.substr(slash + 1));
        auto clan = id ? world.clan_by_id(*id) : std::nullopt;
        if (!clan) return not_found("Clan not found");
        json record = {{"clan_id", clan->clan_id}, {"tag", clan->tag}, {"name", clan->name}};
        // Other clans get the bare record without this key, so a reader must treat the season as
        // optional.
        if (clan->tag == "IRON") {
            record["clanWarsSeason"] = {{"teams", json::array({{{"name", "Alpha"},
                                                                {"battles", 61},
                                                                {"winRate", 55.7},
                                                                {"league", "Typhoon"},
                                                                {"rank", 4}},
                                                               {{"name", "Bravo"},
                                                                {"battles", 37},
                                                                {"winRate", 48.6},
                                                                {"league", "Storm"},
                                                                {"rank", 12}}})}};
        }
        return json_answer(record);
    });
    http_.on("GET", std::string(kFakeClansSitePrefix) + "/api/clanbase/*",
             [&world](const RecordedRequest& request) {
                 // ".../api/clanbase/<clan id>/claninfo/"; the route holds the prefix.
                 std::string_view rest = std::string_view(request.path)
                                             .substr(kFakeClansSitePrefix.size() +
                                                     std::string_view("/api/clanbase/").size());
                 const auto slash = rest.find('/');
                 auto id = parse_decimal_i64(rest.substr(0, slash));
                 auto clan = id ? world.clan_by_id(*id) : std::nullopt;
                 // The ending is compared exactly, final slash included, so "/claninfo" without it
                 // gets 404.
                 if (!clan || slash == std::string_view::npos || rest.substr(slash) != "/claninfo/")
                     return not_found("Clan not found");
                 // Clans other than IRON keep this form, season 0 and no "ratings" key. For IRON
                 // the whole object is replaced, with the same 40 battles and 23 wins as its row
                 // in kFakeLadder.
                 json ladder = {{"season_number", 0}};
                 if (clan->tag == "IRON") {
                     ladder = {{"season_number", 27},
                               {"ratings", json::array({{{"season_number", 27},
                                                         {"team_number", 1},
                                                         {"battles_count", 40},
                                                         {"wins_count", 23},
                                                         {"division", 2},
                                                         {"division_rating", 35},
                                                         {"league", 1}}})}};
                 }
                 return json_answer({{"clanview", {{"wows_ladder", ladder}}}});
             });

    // The POST look-ups and the server-wide matchmaking sample.
    http_.on("POST", "/api/monitor/ship-builds", [](const RecordedRequest& request) {
        JsonParse body = parse_json_guarded(request.body);
        if (!body || !body.value->is_object()) return json_answer({{"error", "bad body"}}, 400);
        json builds = json::object();
        // A missing list counts as empty and gives no builds. The key is the id's JSON text, so
        // the number 42 is stored under "42".
        for (const json& id : body.value->value("shipIds", json::array())) {
            builds[id.dump()] = {
                {"total", 12}, {"skills", json::array({{{"name", "Last Stand"}, {"pct", 61.0}}})}};
        }
        return json_answer({{"builds", std::move(builds)}, {"ready", false}});
    });
    http_.on("POST", "/api/monitor/roster-badges", [](const RecordedRequest& request) {
        JsonParse body = parse_json_guarded(request.body);
        if (!body || !body.value->is_object()) return json_answer({{"error", "bad body"}}, 400);
        json badges = json::object();
        for (const json& pair : body.value->value("pairs", json::array())) {
            // The key joins account and ship with a colon, for example "5:100", and a missing id
            // is written as 0.
            const std::string key = pair.value("accountId", json(0)).dump() + ":" +
                                    pair.value("shipId", json(0)).dump();
            badges[key] = {{"shipRank", 3}, {"ranked", {{"league", 1}, {"rank", 5}, {"stars", 2}}}};
        }
        return json_answer({{"badges", std::move(badges)}});
    });
    http_.on("POST", "/api/monitor/clans/averages", [&world](const RecordedRequest& request) {
        JsonParse body = parse_json_guarded(request.body);
        if (!body || !body.value->is_object()) return json_answer({{"error", "bad body"}}, 400);
        json averages = json::object();
        for (const json& tag : body.value->value("tags", json::array())) {
            // Tags that are not text or belong to no clan are left out, so the answer may hold
            // fewer entries than were asked for.
            if (!tag.is_string() || !world.clan_by_tag(tag.get<std::string>())) continue;
            averages[tag.get<std::string>()] = {
                {"members", 42}, {"avgPr", 1510.5}, {"avgWr", 53.2}, {"avgDamage", 61234}};
        }
        return json_answer({{"averages", std::move(averages)}});
    });
    http_.on("GET", "/api/monitor/matchmaking-global", [](const RecordedRequest& request) {
        // The region is echoed as received, so it stays empty when the request has none; no
        // default is filled in here.
        return json_answer(
            {{"sampleCount", 3},
             {"region", request.param("region")},
             {"ready", false},
             {"classDistribution", json::array()},
             {"skillVariance",
              json::array({{{"label", "Even"}, {"battles", 3}, {"winRate", 66.7}}})}});
    });

    // Clan battles: the region's ladder, its finished games (or one clan's), and each game's
    // end screen, whose teams come as JSON text.
    http_.on("GET", "/api/monitor/cb-standings", [](const RecordedRequest&) {
        // The query is not read, so each region gets the same ladder.
        return json_answer({{"standings", fake_ladder(unix_now())}});
    });
    http_.on("GET", "/api/monitor/cb-matchups", [](const RecordedRequest& request) {
        // An empty clan selects all the games. The comparison is exact and looks at both sides, so
        // "IRON" gives 9001, 9002 and 9004.
        const std::string clan = request.param("clan");
        json games = json::array();
        for (const FakeGame& game : kFakeGames)
            if (clan.empty() || clan == game.clan_a || clan == game.clan_b)
                games.push_back(fake_matchup(game, unix_now()));
        return json_answer({{"matchups", std::move(games)}});
    });
    http_.on("GET", "/api/monitor/cb-matchups/*", [](const RecordedRequest& request) {
        auto id =
            parse_decimal_i64(std::string_view(request.path)
                                  .substr(std::string_view("/api/monitor/cb-matchups/").size()));
        for (const FakeGame& game : kFakeGames) {
            // An unreadable id skips each game and so ends in the same 404 as an unknown one.
            if (!id || *id != game.id) continue;
            // The second team's seed is shifted by 3 so that the two line-ups do not start at the
            // same name: for game 9001 the first starts at Mast_Climber and the second at
            // Helm_Hero.
            const json roster = {{"teamA", fake_team(game.clan_a, game.survivors_a, game.id)},
                                 {"teamB", fake_team(game.clan_b, game.survivors_b, game.id + 3)}};
            // The roster is a string value holding JSON, so a client has to parse it a second
            // time.
            return json_answer({{"id", game.id}, {"roster", compact_json(roster)}});
        }
        return not_found("Game not found");
    });

    // The publisher's encyclopedia of the world's ships, and their contour pictures.
    const std::string vortex(kFakeEncyclopediaPrefix);
    http_.on("GET", vortex + "/api/encyclopedia/en/vehicles/", [&world](const RecordedRequest&) {
        json data = json::object();
        // Lists the ships of the whole world; the query is not read, so there is no paging or
        // filter.
        for (const auto& [id, ship] : world.ships())
            data[std::to_string(id)] = encyclopedia_entry(ship);
        return json_answer({{"status", "ok"}, {"data", std::move(data)}});
    });
    // The prefix is captured by value because the local string is gone by the time a request
    // arrives, while the world lives on with the service.
    http_.on(
        "GET", vortex + "/icons/vehicle/contour/*",
        [&world, vortex](const RecordedRequest& request) {
            std::string_view rest =
                std::string_view(request.path)
                    .substr(vortex.size() + std::string_view("/icons/vehicle/contour/").size());
            // Reads the id before the first dot, so "42.png" gives 42.
            auto id = parse_decimal_i64(rest.substr(0, rest.find('.')));
            auto ship = id ? world.ships().find(*id) : world.ships().end();
            if (ship == world.ships().end()) return not_found("No contour");
            // Reads at most 1 MiB. A drawing that cannot be read is answered with 404 below, just
            // like an unknown ship.
            FileRead read = read_file_capped(contour_file(ship->second.ship_class), 1 << 20);
            if (!read.ok()) return not_found("No contour");
            return CannedResponse{200, std::move(read.bytes), "image/png"};
        });

    const std::string prefix = std::string(kFakeWgApiPrefix) + "/";
    // The prefix is copied into the handler since the local variable ends with this function.
    http_.on("GET", prefix + "*", [&world, prefix](const RecordedRequest& request) {
        std::string_view rest = std::string_view(request.path).substr(prefix.size());
        // What follows the prefix is the realm, then the method: "eu/wows/account/list/" splits
        // into "eu" and "/wows/account/list/". The method keeps its leading slash because
        // publisher_route compares it that way.
        const auto slash = rest.find('/');
        const std::string region(rest.substr(0, slash));
        // A bad realm gets a real HTTP 404, unlike errors inside a realm, which publisher_route
        // reports with status 200.
        if (slash == std::string_view::npos ||
            (region != "eu" && region != "na" && region != "asia"))
            return not_found("Unknown realm");
        return publisher_route(world, region, rest.substr(slash), request);
    });
}

}  // namespace tidebell::testing
