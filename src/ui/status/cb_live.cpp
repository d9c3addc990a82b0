#include "ui/status/cb_live.hpp"

#include "core/json.hpp"
#include "core/json_members.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

// A member the service may leave out: read strictly when present.
template <class T>
void optional_member(FieldReader& in, std::string_view key, T& out) {
    if (in.find(key) != nullptr) in.integer(key, out);
}

void optional_text(FieldReader& in, std::string_view key, std::string& out) {
    if (in.find(key) != nullptr) in.text(key, out);
}

// A number the service writes as an integer or a float.
void optional_number(FieldReader& in, std::string_view key, double& out) {
    std::optional<double> value;
    if (in.find(key) != nullptr) in.number(key, value);
    if (value) out = *value;
}

std::string read_ladder_entry(const json& value, CbLadderEntry& out) {
    FieldReader in(value);
    optional_member(in, "rank", out.rank);
    in.text("tag", out.tag);
    optional_text(in, "name", out.name);
    optional_member(in, "league", out.league);
    optional_member(in, "division", out.division);
    if (in.find("publicRating") != nullptr) in.number("publicRating", out.public_rating);
    if (in.find("divisionRating") != nullptr) in.number("divisionRating", out.division_rating);
    optional_member(in, "wins", out.wins);
    optional_member(in, "battles", out.battles);
    if (const json* last = in.find("lastBattleAt"); last != nullptr && !last->is_null()) {
        std::string text;
        in.text("lastBattleAt", text);
        out.last_battle_at = std::move(text);
    }
    return in.error();
}

void read_game_side(FieldReader& in, const std::string& key, CbGameSide& out) {
    in.text(key, out.tag);
    optional_text(in, key + "League", out.league);
    optional_member(in, key + "Division", out.division);
    optional_number(in, key + "Rating", out.rating);
    optional_number(in, key + "Delta", out.delta);
    optional_text(in, key + "RankChange", out.rank_change);
    optional_member(in, key + "Survivors", out.survivors);
}

std::string read_game(const json& value, CbGame& out) {
    FieldReader in(value);
    optional_member(in, "id", out.id);
    read_game_side(in, "clanA", out.a);
    read_game_side(in, "clanB", out.b);
    in.boolean("clanAWon", out.a_won);
    optional_text(in, "map", out.map);
    optional_text(in, "playedAt", out.played_at);
    optional_text(in, "source", out.source);
    optional_text(in, "ago", out.ago);
    optional_member(in, "season", out.season);
    return in.error();
}

std::string read_player(const json& value, CbRosterPlayer& out) {
    FieldReader in(value);
    in.text("name", out.name);
    optional_text(in, "clan", out.clan);
    optional_text(in, "ship", out.ship);
    optional_member(in, "shipId", out.ship_id);
    in.boolean("survived", out.survived);
    optional_member(in, "frags", out.frags);
    if (in.find("dmg") != nullptr) in.number("dmg", out.damage);
    return in.error();
}

std::string read_roster(const json& value, CbRoster& out) {
    FieldReader in(value);
    in.each("teamA",
            [&](const json& element) { return read_player(element, out.team_a.emplace_back()); });
    in.each("teamB",
            [&](const json& element) { return read_player(element, out.team_b.emplace_back()); });
    return in.error();
}

// Loading, or the service's "ready" and "error"; false when the answer is not an object.
std::string read_state(const json& answer, CbAnswerState& out) {
    out.loading = is_loading_answer(answer);
    FieldReader in(answer);
    if (in.find("ready") != nullptr) in.boolean("ready", out.ready);
    optional_text(in, "error", out.error);
    return in.error();
}

template <class Answer, class Row>
JsonRead<Answer> read_list_answer(const json& answer, std::string_view key,
                                  std::vector<Row> Answer::*rows,
                                  std::string (*read_row)(const json&, Row&)) {
    Answer decoded;
    if (std::string error = read_state(answer, decoded.state); !error.empty())
        return JsonRead<Answer>::failure(std::move(error));
    if (decoded.state.loading) return {std::move(decoded), {}};
    FieldReader in(answer);
    if (in.find(key) != nullptr || decoded.state.error.empty())
        in.each(key, [&](const json& element) {
            return read_row(element, (decoded.*rows).emplace_back());
        });
    if (!in.ok()) return JsonRead<Answer>::failure(in.error());
    return {std::move(decoded), {}};
}

}  // namespace

JsonRead<CbLadderAnswer> decode_cb_ladder(const json& answer) {
    return read_list_answer(answer, "standings", &CbLadderAnswer::standings, &read_ladder_entry);
}

JsonRead<CbMatchupsAnswer> decode_cb_matchups(const json& answer) {
    auto decoded = read_list_answer(answer, "matchups", &CbMatchupsAnswer::matchups, &read_game);
    if (decoded.ok() && !decoded.value->state.loading) {
        FieldReader in(answer);
        optional_member(in, "season", decoded.value->season);
        if (!in.ok()) return JsonRead<CbMatchupsAnswer>::failure(in.error());
    }
    return decoded;
}

JsonRead<CbDetailAnswer> decode_cb_detail(const json& answer) {
    CbDetailAnswer decoded;
    if (std::string error = read_state(answer, decoded.state); !error.empty())
        return JsonRead<CbDetailAnswer>::failure(std::move(error));
    if (decoded.state.loading) return {std::move(decoded), {}};
    FieldReader in(answer);
    const json* roster = in.find("roster");
    if (roster == nullptr) return {std::move(decoded), {}};
    // The service sends the teams as JSON text.
    std::string text;
    in.text("roster", text);
    if (!in.ok()) return JsonRead<CbDetailAnswer>::failure(in.error());
    JsonParse parsed = parse_json_guarded(text);
    if (!parsed)
        return JsonRead<CbDetailAnswer>::failure("roster: " + (parsed.message.empty()
                                                                   ? std::string("nested too deep")
                                                                   : parsed.message));
    auto teams = decode_cb_roster(*parsed.value);
    if (!teams.ok()) return JsonRead<CbDetailAnswer>::failure("roster: " + teams.error);
    decoded.roster = std::move(*teams.value);
    return {std::move(decoded), {}};
}

JsonRead<CbGame> decode_cb_game(const json& game) {
    CbGame decoded;
    if (std::string error = read_game(game, decoded); !error.empty())
        return JsonRead<CbGame>::failure(std::move(error));
    return {std::move(decoded), {}};
}

JsonRead<CbRoster> decode_cb_roster(const json& roster) {
    CbRoster decoded;
    if (std::string error = read_roster(roster, decoded); !error.empty())
        return JsonRead<CbRoster>::failure(std::move(error));
    return {std::move(decoded), {}};
}

CbSelf cb_self_from_status(const json& status) {
    CbSelf self;
    self.clan_tag = text_member(status, "self_clan_tag");
    self.name = text_member(status, "self_name");
    if (status.is_object())
        if (const auto auth = status.find("wg_auth"); auth != status.end()) {
            self.sign_in_clan_tag = text_member(*auth, "clan_tag");
            self.nickname = text_member(*auth, "nickname");
        }
    return self;
}

CbSelf cb_self_of(const BattleStatus& status) {
    return CbSelf{status.self_clan_tag, status.wg_auth.clan_tag, status.self_name,
                  status.wg_auth.nickname};
}

}  // namespace tidebell::ui
