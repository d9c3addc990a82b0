// The "Wargaming account" window's card: who is signed in and the sign-out, or the region, the
// browser sign-in with its waiting row and error line, and the connection test.
#pragma once

#include <string>

#include "app/app_commands.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

inline constexpr double kSignInPollSecs = 0.4;

// The error line: the status's login error when not empty, else the window's `login_error`;
// empty for none.
std::string sign_in_error_line(const SignInStatus& status, const std::string& login_error);

// While a sign-in waits: once `now` is 0.4 s or more past the last poll, asks `finish_wg_login`;
// a pending answer becomes the status (so the run's progress text, such as the link to open by
// hand, shows while it waits); an answer that is not pending ends the wait, keeps its error and
// fetches a fresh status. An answer that cannot be read ends the wait with the reader's error.
void poll_sign_in(SignInState& sign_in, const AppCommands& commands, double now);

// "Sign in with Wargaming": starts the sign-in for the region; waits when it started, else shows
// the answer's error (or the reader's, for an answer that cannot be read); then fetches a fresh
// status.
void start_sign_in(SignInState& sign_in, const AppCommands& commands);

// "Sign out": the answer becomes the status and the wait ends.
void sign_out(SignInState& sign_in, const AppCommands& commands);

// The card at the cursor; `now` is the input clock in seconds.
void sign_in_card(SignInState& sign_in, const AppCommands& commands, double now,
                  WindowRequests& window);

// The window's body: header, scroll area and the card.
void sign_in_body(SignInState& sign_in, DialogFrame& frame, const AppCommands& commands,
                  WindowRequests& window);

}  // namespace tidebell::ui
