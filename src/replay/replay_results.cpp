/*
 * Turns a battle's results JSON into per-player numbers, and reads the end of battle and the
 * recorder's team from a replay's packets. Player arrays are read by position, so their length
 * picks one of two index tables, and player_result() goes through that table. One array of another
 * length makes the whole battle unknown, and then only facts confirmed in two places are filled
 * in. The packet half first finds the avatar's entity id, then walks the packets again for method
 * calls on that entity.
 */
#include "replay/replay_results.hpp"

#include <cmath>
#include <cstring>

#include "replay/replay_pickle.hpp"

namespace tidebell {

using nlohmann::json;

// --- Layouts ----------------------------------------------------------------------------------

namespace {

// Games 12.6 to 13.8.
ResultsLayout layout_468() {
    // Clan tag, team, ship, survival and hit indices are not set here or in layout_485(), so both
    // tables share what ResultsLayout gives them.
    ResultsLayout layout;
    layout.length = 468;
    layout.main_damage = {142, 143, 144};
    layout.secondary_damage = {146, 147};
    layout.torpedo_damage = 148;
    layout.fire_damage = 160;
    layout.total_damage = 401;
    // Both ends are included: 179 to 217 is 39 slots, and without the 12 skipped ones 27 are
    // summed.
    layout.received = {179, 217};
    layout.received_skipped = {186, 187, 188, 190, 191, 192, 204, 205, 206, 212, 213, 214};
    layout.xp = 378;
    layout.base_xp = 377;
    layout.spotting_damage = 387;
    layout.potential_damage = {391, 392, 393};
    layout.ribbons = 420;
    return layout;
}

// Game 13.10.
ResultsLayout layout_485() {
    ResultsLayout layout;
    // Not a fixed shift from the 468 table: main damage moves by 5 and total damage by 11, so each
    // index has to be set on its own.
    layout.length = 485;
    layout.main_damage = {147, 148, 149};
    layout.secondary_damage = {151, 152};
    layout.torpedo_damage = 153;
    layout.fire_damage = 166;
    layout.total_damage = 412;
    layout.received = {188, 228};
    layout.received_skipped = {195, 196, 197, 199, 200, 201, 215, 216, 217, 219, 220, 221};
    layout.xp = 389;
    layout.base_xp = 388;
    layout.spotting_damage = 398;
    layout.potential_damage = {402, 403, 404};
    layout.ribbons = 431;
    return layout;
}

// results_layout() hands out pointers to these two, so they have to live as long as the program.
// They are built during static initialisation, so static initialisers in other files must not
// count on them.
const ResultsLayout kLayout468 = layout_468();
const ResultsLayout kLayout485 = layout_485();

// Ribbon ids counted per player.
constexpr std::size_t kRibbonTorpedoHits = 1, kRibbonPlanes = 3, kRibbonCrits = 4, kRibbonFires = 6,
                      kRibbonFloods = 7, kRibbonCitadels = 8, kRibbonSpotted = 19;

double number_at(const json& array, std::size_t index) {
    // Indexing a const json array past its end is undefined, so the length is tested first. A
    // boolean is not a number to the library and reads as 0.
    if (index >= array.size()) return 0.0;
    const json& value = array[index];
    return value.is_number() ? value.get<double>() : 0.0;
}

std::int64_t integer_at(const json& array, std::size_t index) {
    const double value = number_at(array, index);
    // Rounds by way of double: 2.6 becomes 3, and whole numbers are exact up to 2^53. llround()
    // has no usable result for NaN or infinity, which become 0.
    return std::isfinite(value) ? static_cast<std::int64_t>(std::llround(value)) : 0;
}

double sum_at(const json& array, const std::vector<std::size_t>& indices) {
    double sum = 0.0;
    for (std::size_t index : indices)
        sum += number_at(array, index);
    return sum;
}

double received_damage(const json& array, const ResultsLayout& layout) {
    double sum = 0.0;
    for (std::size_t i = layout.received.first; i <= layout.received.last; ++i) {
        bool skipped = false;
        for (std::size_t s : layout.received_skipped)
            skipped = skipped || s == i;
        if (!skipped) sum += number_at(array, i);
    }
    return sum;
}

// Differs from integer_at() in two ways: a float is cut toward zero, so 2.6 gives 2, and a value
// that is no number gives none, so callers can tell missing from 0.
std::optional<std::int64_t> integer_value(const json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return static_cast<std::int64_t>(value.get<double>());
    return std::nullopt;
}

std::optional<std::int64_t> integer_in(const json& array, std::size_t index) {
    // Takes JSON of any type, because callers pass parts of the results whose type they have not
    // checked.
    if (!array.is_array() || index >= array.size()) return std::nullopt;
    return integer_value(array[index]);
}

// Expects an array whose own length chose the layout. A slot of the wrong type does not fail the
// player: numbers become 0 and texts keep their default.
PlayerBattleResult player_result(const json& array, const ResultsLayout& layout) {
    PlayerBattleResult player;
    player.account_id = integer_at(array, 0);
    if (array.size() > 1 && array[1].is_string()) player.name = array[1].get<std::string>();
    if (array.size() > layout.clan_tag && array[layout.clan_tag].is_string())
        player.clan_tag = array[layout.clan_tag].get<std::string>();
    player.team = integer_at(array, layout.team);
    player.ship_id = integer_at(array, layout.ship_id);
    // The flag may be a boolean or a number. number_at() would read true as 0, so the boolean is
    // tried first.
    player.survived = layout.survived < array.size() && array[layout.survived].is_boolean()
                          ? array[layout.survived].get<bool>()
                          : number_at(array, layout.survived) != 0.0;
    player.survival_time = number_at(array, layout.survival_time);
    player.distance = number_at(array, layout.distance);
    player.frags = number_at(array, layout.frags);
    player.hits = sum_at(array, layout.main_hits);
    player.secondary_hits = static_cast<std::int64_t>(sum_at(array, layout.secondary_hits));
    player.dmg_main = sum_at(array, layout.main_damage);
    player.dmg_secondary = sum_at(array, layout.secondary_damage);
    player.dmg_torpedo = number_at(array, layout.torpedo_damage);
    player.dmg_fire = number_at(array, layout.fire_damage);
    player.damage = number_at(array, layout.total_damage);
    player.received_damage = received_damage(array, layout);
    player.xp = number_at(array, layout.xp);
    player.base_xp = number_at(array, layout.base_xp);
    player.spotting_damage = number_at(array, layout.spotting_damage);
    player.potential_damage = sum_at(array, layout.potential_damage);
    // Ribbon counts sit at layout.ribbons plus the ribbon id: torpedo hits are at 420 + 1 = 421 in
    // the 468 layout and at 431 + 1 = 432 in the 485 one.
    player.torpedo_hits = integer_at(array, layout.ribbons + kRibbonTorpedoHits);
    player.planes_killed = integer_at(array, layout.ribbons + kRibbonPlanes);
    player.crits = integer_at(array, layout.ribbons + kRibbonCrits);
    player.fires = integer_at(array, layout.ribbons + kRibbonFires);
    player.floods = integer_at(array, layout.ribbons + kRibbonFloods);
    player.citadels = integer_at(array, layout.ribbons + kRibbonCitadels);
    player.spotted = integer_at(array, layout.ribbons + kRibbonSpotted);
    return player;
}

}  // namespace

const ResultsLayout* results_layout(std::size_t array_length) {
    // Only an exact length matches; a near one gives null, which callers must test before they
    // dereference.
    if (array_length == kLayout468.length) return &kLayout468;
    if (array_length == kLayout485.length) return &kLayout485;
    return nullptr;
}

// --- Per-player values ------------------------------------------------------------------------

BattleResults read_battle_results(const json& results) {
    BattleResults battle;
    if (!results.is_object()) return battle;
    if (auto account = results.find("accountDBID"); account != results.end())
        battle.account_id = integer_value(*account);

    const auto common = results.find("commonList");
    const auto players = results.find("playersPublicInfo");
    // known builds on this, so past the early return below, common and players can be used without
    // another type check.
    const bool has_lists = common != results.end() && common->is_array() &&
                           players != results.end() && players->is_object();

    // The recorder's own array and the private team id.
    const json* own = nullptr;
    if (players != results.end() && players->is_object() && battle.account_id) {
        // Players are keyed by account id in decimal text, so id 1234 is looked up as "1234".
        auto found = players->find(std::to_string(*battle.account_id));
        if (found != players->end() && found->is_array()) own = &*found;
    }
    std::optional<std::int64_t> private_team;
    if (auto priv = results.find("privateDataList"); priv != results.end())
        private_team = integer_in(*priv, 0);

    bool known = has_lists && !players->empty();
    if (has_lists) {
        for (const auto& [key, array] : players->items()) {
            const std::size_t length = array.is_array() ? array.size() : 0;
            // Keeps the first length until an unknown one turns up, so that the unknown one is
            // reported: 468, 500, 468 ends as 500.
            if (battle.array_length == 0 || !results_layout(length)) battle.array_length = length;
            // One odd array is enough to give up on all players, because the loop that fills
            // battle.players dereferences each array's layout.
            if (!results_layout(length)) known = false;
        }
    }
    battle.known_layout = known;

    if (!known) {
        // Only what two places agree on.
        const std::optional<std::int64_t> own_team = own ? integer_in(*own, 6) : std::nullopt;
        // In an unknown layout slot 6 may hold something else. It counts as the team only if it
        // equals slot 0 of the private list; without that match the winner and finish reason stay
        // unset as well.
        if (own_team && private_team && *own_team == *private_team) {
            battle.recorder_team = own_team;
            if (common != results.end()) {
                battle.winner_team = integer_in(*common, 3);
                battle.finish_reason = integer_in(*common, 4);
            }
        }
        return battle;
    }

    battle.winner_team = integer_in(*common, 3);
    battle.finish_reason = integer_in(*common, 4);
    if (common->size() > 8 && (*common)[8].is_number())
        battle.duration = (*common)[8].get<double>();
    // Each array gets the layout of its own length. Players come in the order of their keys as
    // text, so "10" stands before "9".
    for (const auto& [key, array] : players->items())
        battle.players.push_back(player_result(array, *results_layout(array.size())));
    // The private list steps in only when the recorder has no array among the players.
    battle.recorder_team = own ? integer_in(*own, 6) : private_team;
    return battle;
}

// --- Outcome ----------------------------------------------------------------------------------

std::string replay_outcome_text(ReplayOutcome outcome) {
    switch (outcome) {
        case ReplayOutcome::Victory:
            return "Victory";
        case ReplayOutcome::Defeat:
            return "Defeat";
        case ReplayOutcome::Draw:
            return "Draw";
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

std::optional<ReplayOutcome> outcome_from_teams(std::int64_t winner, std::int64_t recorder_team) {
    // Tested before the range check, so a draw is reported even when the recorder's team is
    // negative. Winner 1 is a victory for team 1 and a defeat for team 0; winner -2 gives none.
    if (winner == -1) return ReplayOutcome::Draw;
    if (winner < 0 || recorder_team < 0) return std::nullopt;
    return winner == recorder_team ? ReplayOutcome::Victory : ReplayOutcome::Defeat;
}

namespace {

constexpr std::uint32_t kBasePlayerCreatePacket = 0;
constexpr std::uint32_t kMethodCallPacket = 8;

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The caller must make sure that four bytes follow at. The last byte is the highest: 10 27 00
    // 00 gives 0x2710 = 10000.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The entity id of the recording player's avatar: the one base-player packet.
std::optional<std::uint32_t> avatar_entity(const ReplayFile& file) {
    std::optional<std::uint32_t> avatar;
    for_each_replay_packet(file.stream, [&](const ReplayPacket& packet) {
        if (packet.type == kBasePlayerCreatePacket && packet.size >= 4)
            avatar = read_u32(file.payload(packet), 0);
        return !avatar;
    });
    return avatar;
}

struct MethodCall {
    std::uint32_t method = 0;
    std::string_view arguments;
};

std::optional<MethodCall> avatar_call(const ReplayFile& file, const ReplayPacket& packet,
                                      std::uint32_t avatar) {
    // Three 32-bit fields come before the arguments: entity id at 0, method index at 4 and
    // argument length at 8, so 12 bytes must be there before they are read.
    if (packet.type != kMethodCallPacket || packet.size < 12) return std::nullopt;
    const std::string_view payload = file.payload(packet);
    if (read_u32(payload, 0) != avatar) return std::nullopt;
    const std::uint32_t length = read_u32(payload, 8);
    // The stated length has to match the rest exactly: a 14-byte payload must state 2. The
    // arguments are a view into the payload, not a copy.
    if (length != payload.size() - 12) return std::nullopt;
    return MethodCall{read_u32(payload, 4), payload.substr(12)};
}

// The end-of-battle call's method index per older game; none where it is not known.
std::optional<std::uint32_t> end_of_battle_method(std::uint32_t major, std::uint32_t minor) {
    if (major != 0) return std::nullopt;
    if (minor == 9) return 17;
    if (minor == 10 || minor == 11) return 19;
    return std::nullopt;
}

}  // namespace

std::optional<EndOfBattle> end_of_battle_call(const ReplayFile& file, std::uint32_t major,
                                              std::uint32_t minor) {
    const std::optional<std::uint32_t> avatar = avatar_entity(file);
    if (!avatar) return std::nullopt;
    // None here does not end the search: any avatar call with exactly two argument bytes then
    // counts.
    const std::optional<std::uint32_t> method = end_of_battle_method(major, minor);
    std::optional<EndOfBattle> end;  // the last such call
    for_each_replay_packet(file.stream, [&](const ReplayPacket& packet) {
        const std::optional<MethodCall> call = avatar_call(file, packet, *avatar);
        if (call && call->arguments.size() == 2 && (!method || call->method == *method)) {
            // The first byte is signed and the second is not: FF becomes -1 in the first, the
            // winner value that outcome_from_teams() takes for a draw, and 255 in the second.
            end = EndOfBattle{static_cast<std::int8_t>(call->arguments[0]),
                              static_cast<unsigned char>(call->arguments[1])};
        }
        return true;
    });
    return end;
}

std::optional<std::int64_t> recorder_team_from_stream(const ReplayFile& file,
                                                      const std::string& player_name) {
    const std::optional<std::uint32_t> avatar = avatar_entity(file);
    // An empty name would match an empty text in some player's pairs and give that player's team.
    if (!avatar || player_name.empty()) return std::nullopt;
    std::optional<std::int64_t> team;
    for_each_replay_packet(file.stream, [&](const ReplayPacket& packet) {
        // The method index is not looked at. Each avatar call is tried as an arena state until one
        // yields a team, so arena_state_team() has to answer none for unrelated arguments.
        if (const std::optional<MethodCall> call = avatar_call(file, packet, *avatar))
            team = arena_state_team(call->arguments, player_name);
        return !team;
    });
    return team;
}

}  // namespace tidebell
