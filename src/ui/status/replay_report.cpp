/*
 * Decodes a battle report in two stages. The envelope is read and checked first, and it settles
 * which kind of answer this is; the header texts, totals and both rosters are read just for a full
 * report. Each roster row is decoded twice from the same JSON object, once as a player row and
 * once for its battle values. A failure in a row travels up through the side's reader and fails
 * the whole report.
 */
#include "ui/status/replay_report.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

void read_result_values(FieldReader& read, BattleResultValues& out) {
    read.boolean("has_battle_result", out.has_battle_result);
    read.boolean("survived", out.survived);
    read.number("battle_pr", out.battle_pr);
    read.boolean("battle_pr_estimated", out.battle_pr_estimated);
    read.number("damage", out.damage);
    read.number("dmg_main", out.dmg_main);
    read.number("dmg_secondary", out.dmg_secondary);
    read.number("dmg_torpedo", out.dmg_torpedo);
    read.number("dmg_fire", out.dmg_fire);
    read.number("xp", out.xp);
    read.number("base_xp", out.base_xp);
    read.number("frags", out.frags);
    read.number("hits", out.hits);
    read.number("spotting_damage", out.spotting_damage);
    read.number("potential_damage", out.potential_damage);
    read.number("received_damage", out.received_damage);
    read.number("distance", out.distance);
    read.number("battle_survival", out.battle_survival);
    read.number("citadels", out.citadels);
    read.number("fires", out.fires);
    read.number("floods", out.floods);
    read.number("crits", out.crits);
    read.number("torpedo_hits", out.torpedo_hits);
    read.number("secondary_hits", out.secondary_hits);
    read.number("planes_killed", out.planes_killed);
    read.number("spotted", out.spotted);
}

// A side's rows; an absent side is empty.
void read_side(FieldReader& read, std::string_view key, std::vector<ResultRow>& out) {
    const json* list = read.find(key);
    if (list == nullptr) return;
    // A side that is present must be a list; just an absent one counts as empty.
    if (!list->is_array()) return read.fail(key, strict_json::type_error(*list, "a sequence"));
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        JsonRead<ResultRow> row = decode_report_row((*list)[i]);
        // The index is zero-based, so "allies: [3]: damage: ..." means the fourth row. The first
        // bad row ends the loop.
        if (!row.ok())
            return read.fail(key, strict_json::at_field("[" + std::to_string(i) + "]", row.error));
        out.push_back(std::move(*row.value));
    }
}

}  // namespace

JsonRead<ResultRow> decode_report_row(const json& row) {
    // The roster line is decoded first, so its error is the one reported when the battle values
    // are wrong too.
    JsonRead<PlayerRow> player = player_row_from_json(row);
    if (!player.ok()) return JsonRead<ResultRow>::failure(std::move(player.error));
    ResultRow out{std::move(*player.value), {}};
    // Missing members are skipped because a row may carry no battle values at all; it then keeps
    // `has_battle_result` false and its numbers none.
    FieldReader read(row, MissingMembers::Skip);
    read_result_values(read, out.result);
    if (!read.ok()) return JsonRead<ResultRow>::failure(read.error());
    return {std::move(out), {}};
}

JsonRead<ReplayReport> decode_replay_report(const json& answer) {
    ReplayReport report;
    // The record keeps its default kind, `NoIntel`.
    if (answer.is_null()) return {std::move(report), {}};
    FieldReader read(answer, MissingMembers::Skip);
    bool loading = false;
    read.boolean("loading", loading);
    // "available" is only checked for its type; no kind depends on its value.
    bool available = false;
    read.boolean("available", available);
    read.text("error", report.error);
    read.boolean("intel", report.intel);
    read.text("file", report.file);
    // This check must precede the choice of kind: a mistyped "loading" would otherwise be taken
    // for its default, false, and the answer for another kind.
    if (!read.ok()) return JsonRead<ReplayReport>::failure(read.error());
    // The order of the tests decides between overlapping answers: loading wins over an error, and
    // an error over a missing report.
    if (loading) {
        report.kind = ReplayReportKind::Loading;
        return {std::move(report), {}};
    }
    // The member's presence decides, not its text, so "error": "" is also a failure.
    if (read.find("error") != nullptr) {
        report.kind = ReplayReportKind::Failed;
        return {std::move(report), {}};
    }
    // An explicit false is required here. An answer without "intel" goes on as a report, yet
    // `is_for` matches no file because `intel` stays false.
    if (read.find("intel") != nullptr && !report.intel) {
        report.kind = ReplayReportKind::NoIntel;
        return {std::move(report), {}};
    }
    report.kind = ReplayReportKind::Report;
    read.text("map_name", report.map_name);
    read.text("mode", report.mode);
    read.text("date_time", report.date_time);
    read.text("self_name", report.self_name);
    read.text("self_ship", report.self_ship);
    read.boolean("has_results", report.has_results);
    read.boolean("stats_pending", report.stats_pending);
    read.boolean("patch_hint", report.patch_hint);
    read.text("outcome", report.outcome);
    read.text("outcome_reason", report.outcome_reason);
    read.boolean("outcome_inferred", report.outcome_inferred);
    read.number("ally_damage", report.ally_damage);
    read.number("enemy_damage", report.enemy_damage);
    read.integer("mvp_account_id", report.mvp_account_id);
    read_side(read, "allies", report.allies);
    read_side(read, "enemies", report.enemies);
    // The earlier check covered just the envelope; this one catches the report's own members and
    // both sides.
    if (!read.ok()) return JsonRead<ReplayReport>::failure(read.error());
    return {std::move(report), {}};
}

}  // namespace tidebell::ui
