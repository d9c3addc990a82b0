// The boundary around the window's commands: a command never fails outright. An unexpected
// failure inside its body is recorded, logged with the command's label and turned into an
// answer of the shape the window draws for that command.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "clan/clan_dashboard_ops.hpp"
#include "players/player_row.hpp"

namespace tidebell {

// The text of a caught failure: its message (an empty message stays empty), or "unknown error"
// when it carries none.
std::string panic_message(const std::exception_ptr& failure);

// The answer the window reads from a command that failed, by the command's label; `text` is
// the failure text.
nlohmann::json command_fallback_result(std::string_view label, std::string_view text);

// Runs the body. On an unexpected failure: records it, logs "api" with label + ": " + text, and
// answers the fallback answer with the default answer written over it when both are objects,
// else the default answer alone. The default answer is built only after a failure.
nlohmann::json run_command(std::string_view label, const std::function<nlohmann::json()>& body,
                           const std::function<nlohmann::json(const std::string& text)>& fallback);

// The rows of the status's "allies" or "enemies" list: all of them, or none when the list is
// missing, not a list, or any row cannot be read.
std::vector<PlayerRow> roster_rows_from_json(const nlohmann::json& status, std::string_view key);

// The stored publisher sign-in as the commands use it; empty texts, null and 0 when nobody is
// signed in.
struct SignInSummary {
    std::string region;
    std::string clan_tag;
    nlohmann::json sign_in_json;
    std::int64_t account_id = 0;
};
SignInSummary sign_in_summary();

// What the clan dashboard needs of the sign-in: its region, clan tag, trimmed nickname and
// account id.
ClanSignIn clan_sign_in(const SignInSummary& summary);

}  // namespace tidebell
