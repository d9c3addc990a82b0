// The process-wide crash handler: every unexpected failure becomes a "fatal" line in "crash.log",
// a record with a backtrace in "fault.log" and, with the user's consent, an error report. Covers
// failures caught at a boundary (the panic hook), uncaught ones (std::terminate) and fatal
// signals (an alternate stack and async-signal-safe calls only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"

namespace tidebell {

// The start of logging, first in main() after mark_main_thread: creates the settings folder,
// trims "crash.log" and "wg_auth.log", writes the start-up line "Tidebell Agent <version>
// starting" (not for an empty version), sets up error reporting and installs the crash handler.
// Calls after the first do nothing.
void init_crash_logging(std::string_view version);

// Installs the handler (once per process): the panic hook (chained to the one it replaces), the
// terminate handler and the handlers of SIGSEGV, SIGABRT, SIGFPE, SIGBUS and SIGILL. Prepares
// the fault log's path and the backtrace code first, so the signal handlers need neither.
void install_crash_handler();

// Records one failure on the failing thread: the masked "fatal" line, the masked fault record,
// the error report; then the hook installed before this one.
void panic_hook(const FailureFacts& facts);

// The backtrace of a stack as text, one frame per line, innermost first.
std::string backtrace_text(const std::vector<void*>& stack);

// The fault record: "thread '<name>' panicked at <location>:" LF text LF backtrace LF.
std::string fault_record(const FailureFacts& facts, std::string_view backtrace);

}  // namespace tidebell
