// The two commands of the publisher sign-in: `start_wg_login` claims the sign-in progress and
// starts the "wg-login" thread; `finish_wg_login`, which the sign-in card polls, reports how the
// sign-in stands and hands a finished one to the window.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/api_state.hpp"
#include "core/failure.hpp"
#include "publisher/wg_login.hpp"

namespace tidebell {

// The run's options as the program uses them: the real ports and wait, the statistics service's
// base address and the default browser (`open_http_url`).
WgLoginOptions default_wg_login_options();

// Starts a sign-in for the region (normalised): the fresh status with "ok" true and "pending"
// true, or "ok" false with "Sign-in already in progress" or "Could not start sign-in: …".
nlohmann::json start_wg_login(std::string_view region,
                              const ThreadStarter& start = spawn_named_thread,
                              const WgLoginOptions& options = default_wg_login_options());

// How the sign-in stands: "pending" while it runs; a failure's reason (the progress reset to
// "idle"); or, once done, "ok" true with the after-sign-in job queued.
nlohmann::json finish_wg_login(const std::shared_ptr<ApiState>& state);

}  // namespace tidebell
