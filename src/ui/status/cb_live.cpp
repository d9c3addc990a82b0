/*
 * Decodes the ladder, matchups and detail answers, and gathers the player's own names and clan
 * tags. Each answer first passes through read_state, which rejects anything but an object and
 * fills the shared envelope; a loading answer returns there with no rows. The two list answers
 * then share one template that differs only in key, member and row reader, while the detail
 * unpacks a second JSON document from a text member. The list and the roster text are read
 * strictly and can fail the answer, whereas fields inside rows are read leniently and fall back to
 * defaults.
 */
#include "ui/status/cb_live.hpp"

#include "core/json.hpp"
#include "core/json_members.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

// Every key of a ladder row, a game and a player is optional: a missing one, or one of another
// type, keeps the record's default. Values that are not objects read as rows of defaults.

std::string read_ladder_entry(const json& value, CbLadderEntry& out) {
    // There is no object check, so a row of the wrong type stays in the ladder as an entry of
    // defaults instead of being skipped. The empty return is there to fit the callback form of
    // rows().
    FieldReader in = FieldReader::lenient(value);
    in.integer("rank", out.rank);
    in.text("tag", out.tag);
    in.text("name", out.name);
    // integer() takes whole numbers only while truncated() drops the fraction: a league of 2.5
    // stays absent, a division of 2.5 becomes 2.
    in.integer("league", out.league);
    in.truncated("division", out.division);
    in.number("publicRating", out.public_rating);
    in.number("divisionRating", out.division_rating);
    in.rounded("wins", out.wins);
    in.rounded("battles", out.battles);
    std::string last;
    if (in.text("lastBattleAt", last)) out.last_battle_at = std::move(last);
    return {};
}

// The bare key holds the clan's tag and the other members append to it: "clanA" is the tag,
// "clanALeague" the league.
void read_game_side(FieldReader& in, const std::string& key, CbGameSide& out) {
    in.text(key, out.tag);
    in.text(key + "League", out.league);
    in.truncated(key + "Division", out.division);
    in.number(key + "Rating", out.rating);
    in.number(key + "Delta", out.delta);
    in.text(key + "RankChange", out.rank_change);
    in.truncated(key + "Survivors", out.survivors);
}

std::string read_game(const json& value, CbGame& out) {
    FieldReader in = FieldReader::lenient(value);
    in.integer("id", out.id);
    read_game_side(in, "clanA", out.a);
    read_game_side(in, "clanB", out.b);
    // False stands both for a win of the other side and for a missing key, so a_won alone cannot
    // show that the result is known.
    in.boolean("clanAWon", out.a_won);
    in.text("map", out.map);
    in.text("playedAt", out.played_at);
    in.text("source", out.source);
    in.text("ago", out.ago);
    in.truncated("season", out.season);
    return {};
}

std::string read_player(const json& value, CbRosterPlayer& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("name", out.name);
    in.text("clan", out.clan);
    in.text("ship", out.ship);
    // The second spelling is tried whenever the first gives no number, also when "shipId" is
    // present with another type. If neither reads, ship_id stays absent.
    if (!in.truncated("shipId", out.ship_id)) in.truncated("ship_id", out.ship_id);
    in.boolean("survived", out.survived);
    in.number("frags", out.frags);
    in.number("dmg", out.damage);
    return {};
}

// Loading, or the service's "ready" and "error"; an error when the answer is not an object.
std::string read_state(const json& answer, CbAnswerState& out) {
    // An "error" text sent by the service is not a decoding failure: it lands in out.error and the
    // answer still decodes. Only the returned text makes the callers fail.
    if (std::string error = expect_object(answer); !error.empty()) return error;
    out.loading = is_loading_answer(answer);
    FieldReader in = FieldReader::lenient(answer);
    in.boolean("ready", out.ready);
    in.text("error", out.error);
    return {};
}

// The answer's list: missing means none; anything but an array fails the answer.
template <class Answer, class Row>
JsonRead<Answer> read_list_answer(const json& answer, std::string_view key,
                                  std::vector<Row> Answer::*rows,
                                  std::string (*read_row)(const json&, Row&)) {
    // The member pointer names the list to fill, and the row reader must match its element type,
    // so a mismatched pair does not compile.
    Answer decoded;
    if (std::string error = read_state(answer, decoded.state); !error.empty())
        return JsonRead<Answer>::failure(std::move(error));
    // Returns before the list is looked at, so a loading answer cannot fail over its list.
    if (decoded.state.loading) return {std::move(decoded), {}};
    // Not a lenient reader: a missing list is accepted, but one of the wrong type is kept as an
    // error that ok() shows below. For the ladder, {} gives no rows and {"standings": 5} fails.
    FieldReader in(answer, MissingMembers::Skip);
    in.rows(key, decoded.*rows, read_row);
    if (!in.ok()) return JsonRead<Answer>::failure(in.error());
    return {std::move(decoded), {}};
}

}  // namespace

JsonRead<CbLadderAnswer> decode_cb_ladder(const json& answer) {
    return read_list_answer(answer, "standings", &CbLadderAnswer::standings, &read_ladder_entry);
}

JsonRead<CbMatchupsAnswer> decode_cb_matchups(const json& answer) {
    auto decoded = read_list_answer(answer, "matchups", &CbMatchupsAnswer::matchups, &read_game);
    // ok() comes first because a failed answer has no value to look into. The season gets a
    // lenient reader of its own, so an odd one stays absent and doesn't fail the games already
    // read.
    if (decoded.ok() && !decoded.value->state.loading)
        FieldReader::lenient(answer).truncated("season", decoded.value->season);
    return decoded;
}

JsonRead<CbDetailAnswer> decode_cb_detail(const json& answer) {
    CbDetailAnswer decoded;
    if (std::string error = read_state(answer, decoded.state); !error.empty())
        return JsonRead<CbDetailAnswer>::failure(std::move(error));
    if (decoded.state.loading) return {std::move(decoded), {}};
    // The service sends the teams as JSON text; null stands for none.
    FieldReader in(answer, MissingMembers::Skip);
    if (const json* roster = in.find("roster"); roster == nullptr || roster->is_null())
        return {std::move(decoded), {}};
    std::string text;
    // Missing and null were dealt with above, so a false result here points to a roster of another
    // type, such as an object in place of its text; the reader's error then fails the answer.
    if (!in.text("roster", text)) {
        if (!in.ok()) return JsonRead<CbDetailAnswer>::failure(in.error());
        return {std::move(decoded), {}};
    }
    JsonParse parsed = parse_json_guarded(text);
    // An empty parser message is taken to mean the nesting limit was hit, so it gets words of its
    // own. The "roster: " prefix tells these errors from those of the outer answer.
    if (!parsed)
        return JsonRead<CbDetailAnswer>::failure("roster: " + (parsed.message.empty()
                                                                   ? std::string("nested too deep")
                                                                   : parsed.message));
    auto teams = decode_cb_roster(*parsed.value);
    if (!teams.ok()) return JsonRead<CbDetailAnswer>::failure("roster: " + teams.error);
    // The roster is set even when both teams are empty: the text "{}" gives a roster with no
    // players, while a null roster leaves it absent.
    decoded.roster = std::move(*teams.value);
    return {std::move(decoded), {}};
}

// The result of read_game can be ignored because it returns an empty text for any input; a value
// that is not an object gives a game of defaults.
JsonRead<CbGame> decode_cb_game(const json& game) {
    CbGame decoded;
    read_game(game, decoded);
    return {std::move(decoded), {}};
}

// Strict about the outer object only. Players are read without a tally, and one that is not an
// object becomes a player of defaults.
JsonRead<CbRoster> decode_cb_roster(const json& roster) {
    if (std::string error = expect_object(roster); !error.empty())
        return JsonRead<CbRoster>::failure(std::move(error));
    CbRoster decoded;
    FieldReader in = FieldReader::lenient(roster);
    in.rows("teamA", decoded.team_a, read_player);
    in.rows("teamB", decoded.team_b, read_player);
    return {std::move(decoded), {}};
}

// The members are read one by one, so a status without "wg_auth" still gives the battle's own tag
// and name and leaves the two sign-in fields empty.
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
    // Filled by position, and all four members are strings: reordering CbSelf without changing
    // this line would still compile and swap tags with names.
    return CbSelf{status.self_clan_tag, status.wg_auth.clan_tag, status.self_name,
                  status.wg_auth.nickname};
}

}  // namespace tidebell::ui
