/*
 * Turns failures inside a command into JSON answers, and converts status and sign-in data into the
 * rows and structures that commands share. run_command runs the body once; when it throws, the
 * text from panic_message goes to the log, to the command's own fallback and to
 * command_fallback_result, and the two answers are merged if both are objects. The conversions
 * give empty values when there is nothing to read.
 */
#include "commands/command_runner.hpp"

#include "core/crash_log.hpp"
#include "core/failure.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "publisher/wg_auth.hpp"

namespace tidebell {

using nlohmann::json;

std::string panic_message(const std::exception_ptr& failure) {
    if (!failure) return "unknown error";
    // Rethrowing is the way to look inside an exception_ptr; the handlers then sort it by type,
    // and the last one takes in anything else.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text == nullptr ? std::string() : std::string(text);
    } catch (...) {
        return "unknown error";
    }
}

json command_fallback_result(std::string_view label, std::string_view text) {
    const std::string e(text);
    // Supplies the replacement only for empty text: get_matchmaking_analysis with "" gives
    // "matchmaking unavailable", with "timeout" it gives "timeout".
    const auto or_default = [&](const char* fallback) {
        return e.empty() ? std::string(fallback) : e;
    };
    // A bare false, not an object, makes run_command return the command's own fallback unmerged.
    if (label == "refresh" || label == "open_url" || label == "pick_folder") return false;
    if (label == "get_state")
        return {{"active", false},
                {"loading", false},
                {"source_connected", false},
                {"message", "Tidebell Agent temporarily unavailable"},
                {"allies", json::array()},
                {"enemies", json::array()},
                {"ally_summary", json::object()},
                {"enemy_summary", json::object()},
                {"match_quality", json::object()}};
    if (label == "logout_wg") return {{"signed_in", false}, {"error", e}};
    if (label == "get_wg_auth_status")
        return {{"signed_in", false}, {"regions", {"eu", "na", "asia"}}, {"error", e}};
    if (label == "simulate_stats") return {{"error", or_default("simulation unavailable")}};
    if (label == "get_clan_dashboard")
        return {{"tag", ""}, {"error", or_default("dashboard unavailable")}, {"mock", true}};
    if (label == "get_matchmaking_analysis")
        return {{"account_id", 0}, {"error", or_default("matchmaking unavailable")}};
    return {{"ok", false}, {"error", or_default("request failed")}};
}

json run_command(std::string_view label, const std::function<json()>& body,
                 const std::function<json(const std::string& text)>& fallback) {
    try {
        return body();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        record_failure(failure);
        const std::string text = panic_message(failure);
        log_error("api", std::string(label) + ": " + text);
        json own = fallback(text);
        json answer = command_fallback_result(label, text);
        if (!answer.is_object() || !own.is_object()) return own;
        // Members of the command's own answer replace the defaults and the rest stay: a get_state
        // failure with the text "x" keeps the empty lists, but its message becomes "State error:
        // x".
        for (auto& [key, value] : own.items())
            answer[key] = std::move(value);
        return answer;
    }
}

std::vector<PlayerRow> roster_rows_from_json(const json& status, std::string_view key) {
    if (!status.is_object()) return {};
    auto it = status.find(key);
    if (it == status.end()) return {};
    auto rows = player_rows_from_json(*it);
    return rows.ok() ? std::move(*rows.value) : std::vector<PlayerRow>{};
}

SignInSummary sign_in_summary() {
    const auto session = current_wg_session(false);
    if (!session) return {};
    // Filled by position: region and clan tag are both text, so swapping them would still compile.
    return {session->region, session->clan_tag, wg_session_json(*session), session->account_id};
}

ClanSignIn clan_sign_in(const SignInSummary& summary) {
    ClanSignIn sign_in;
    sign_in.region = summary.region;
    sign_in.clan_tag = summary.clan_tag;
    sign_in.nickname = std::string(trim_unicode(text_member(summary.sign_in_json, "nickname")));
    sign_in.account_id = summary.account_id;
    return sign_in;
}

}  // namespace tidebell
