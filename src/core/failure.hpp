// Unexpected failures ("panics") and the boundaries that catch them.
//
// Expected failures travel as values with English text. An unexpected one is a C++ exception.
// It is caught only at the named boundaries (each window command, each background job, each
// monitor tick, the armour extraction) and at the top of every thread body; before a boundary
// takes over, the process-wide panic hook records the failure (crash log, fault log, report).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tidebell {

// --- Thread names -----------------------------------------------------------------------------
// The program keeps its own full-length name per thread for logs and reports; the OS name is
// cut to the 15 bytes Linux allows.

// Names the calling thread (program registry and OS name).
void set_thread_name(std::string_view name);
// The calling thread's name: the one set, "main" for the first thread, "<unnamed>" otherwise.
std::string current_thread_name();
// Marks the calling thread as the program's main thread. Called first thing in main().
void mark_main_thread();
// current_thread_name without allocating, for signal handlers. Valid until the thread renames
// itself.
const char* current_thread_name_c();

// Gives the calling thread an alternate stack for signal handlers, so that a fault handler can
// still run after a stack overflow. Keeps a stack the thread already has. Once per thread; the
// program's own threads get one when they start.
void use_alternate_signal_stack();

// --- Failure facts ----------------------------------------------------------------------------

struct FailureFacts {
    std::string text;      // the failure text, or "unknown panic" when it carries none
    std::string location;  // "file:line:column", or empty when unknown
    std::string thread;    // the failing thread's name
    // Return addresses of the stack where a Panic was raised; empty for other failures, whose
    // record takes the stack of the boundary that caught them.
    std::vector<void*> stack;
    // True when `location` is the catching boundary's, because the failure carried none.
    bool at_boundary = false;
};

// The return addresses of the calling thread's stack (at most 64), innermost first.
std::vector<void*> capture_stack();

// An explicitly raised unexpected failure that carries its source location.
class Panic : public std::runtime_error {
  public:
    Panic(const std::string& text, std::source_location where);
    const std::string& location() const { return location_; }
    // The stack where the failure was raised.
    const std::vector<void*>& stack() const { return stack_; }

  private:
    std::string location_;
    std::vector<void*> stack_;
};

// Raises a Panic at the caller's location: for broken invariants.
[[noreturn]] void panic(const std::string& text,
                        std::source_location where = std::source_location::current());

// The text a caught failure carries; "unknown panic" when it carries none.
std::string failure_text(const std::exception_ptr& failure);
// The location of a caught failure when it is a Panic; empty otherwise.
std::string failure_location(const std::exception_ptr& failure);

// --- The process-wide hook --------------------------------------------------------------------

using PanicHook = std::function<void(const FailureFacts&)>;

// Installs the hook that records every unexpected failure; returns the previous one.
// The crash handler installs itself here at start-up; tests install their own.
PanicHook set_panic_hook(PanicHook hook);
// The facts of a caught failure: a Panic's own location and stack; for any other failure the
// `boundary` location (and at_boundary set). The thread is the calling one.
FailureFacts failure_facts(const std::exception_ptr& failure, std::string boundary);
// Runs the installed hook for a caught failure; `boundary` is where it was caught. Never throws.
void record_failure(const std::exception_ptr& failure,
                    std::source_location boundary = std::source_location::current());

// --- Boundaries -------------------------------------------------------------------------------

// Runs `body`; on any exception records it through the hook and returns its text.
// Returns nothing when the body completed.
std::optional<std::string> run_guarded(
    const std::function<void()>& body,
    std::source_location boundary = std::source_location::current());

// Whether a thread was started, and why not when it was not. True as a condition when started.
struct ThreadStart {
    ThreadStart(bool started, std::string error = {}) : started(started), error(std::move(error)) {}
    explicit operator bool() const { return started; }

    bool started = false;
    std::string error;  // the system's reason when not started
};

// The one way the program starts a thread: detached, with the given program name, and with a
// guarded body: an exception leaving `body` is recorded and the thread ends quietly instead of
// ending the process. Never throws; a thread that cannot be started is reported in the answer.
ThreadStart spawn_named_thread(std::string name, std::function<void()> body);

// A replaceable thread start with spawn_named_thread's contract (tests start joinable threads).
using ThreadStarter = std::function<ThreadStart(std::string name, std::function<void()> body)>;

// --- Ending the process -----------------------------------------------------------------------

// Ends the process with `status` once the window is gone. The program's threads are detached and
// run for its whole life, so the normal exit path would destroy statics they still read; this
// flushes the standard streams and ends every thread at once instead.
[[noreturn]] void end_process(int status);

}  // namespace tidebell
