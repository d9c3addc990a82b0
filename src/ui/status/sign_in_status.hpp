// The publisher sign-in status as the window shows it: the status inside the battle status, the
// `get_wg_auth_status` answer and the sign-out answer, one typed record; and the answers of the
// browser sign-in's start and poll.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell::ui {

struct SignInStatus {
    bool signed_in = false;
    // The session, when signed in.
    std::int64_t account_id = 0;
    std::string region;
    std::string nickname;
    std::string clan_tag;
    std::string display;  // "[TAG] name (REGION)"
    std::int64_t expires_at = 0;
    // The sign-in in progress: "idle", "running", "done" or "error", with its failure text.
    std::string login_phase;
    std::string login_error;
    std::optional<bool> application_id_configured;
    // The command's own additions: the regions offered and a failure of the command itself.
    std::vector<std::string> regions;
    std::string error;

    friend bool operator==(const SignInStatus&, const SignInStatus&) = default;
};

// Reads a sign-in status. An empty object (the battle status before the first look at the
// sign-in) is the signed-out default; any other object must say "signed_in", and a signed-in one
// its account id. Every other key is optional and strictly typed.
JsonRead<SignInStatus> decode_sign_in_status(const nlohmann::json& answer);

// The answer last stored with its record, decoded when the answer changes. An answer that cannot
// be read leaves the signed-out record and keeps the reader's error.
struct SignInStatusCache {
    nlohmann::json answer;
    SignInStatus status;
    std::string error;
    bool decoded = false;
};

const SignInStatus& store_sign_in_status(SignInStatusCache& cache, nlohmann::json answer);

// What `start_wg_login` and `finish_wg_login` answer besides the status they carry: whether the
// step went through, whether the browser sign-in still waits, and the failure's text.
struct LoginAnswer {
    bool ok = false;
    bool pending = false;
    std::string error;

    friend bool operator==(const LoginAnswer&, const LoginAnswer&) = default;
};

// "ok" must be there; "pending" and "error" are read when present.
JsonRead<LoginAnswer> decode_login_answer(const nlohmann::json& answer);

}  // namespace tidebell::ui
