/*
 * Carries failures from the throw to one installed hook and prepares threads to report them. panic
 * throws a Panic that holds its location and stack; run_guarded catches what its body throws,
 * passes it through record_failure to the hook and returns its text. spawn_named_thread names a
 * new thread, gives it a signal stack and runs the body inside run_guarded. Names and signal
 * stacks belong to each thread, while the hook is shared by the process under a mutex.
 */
#include "core/failure.hpp"

#include <execinfo.h>
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tidebell {

namespace {

thread_local std::string t_thread_name;
thread_local bool t_is_main = false;

// The mutex and the hook are function statics, built on first use, so they work even when called
// during static initialisation elsewhere.
std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

PanicHook& hook_slot() {
    static PanicHook hook;
    return hook;
}

// Linux allows 16 bytes with the terminating zero; pthread_setname_np refuses a longer name
// outright.
constexpr std::size_t kOsThreadNameMax = 15;
constexpr int kMaxStackFrames = 64;
constexpr std::size_t kSignalStackBytes = 64 * 1024;

std::string format_location(const std::source_location& where) {
    return fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
}

// The alternate signal stack this module gave the thread, released when the thread ends.
struct SignalStack {
    void* memory = nullptr;
    std::size_t size = 0;

    ~SignalStack() {
        if (memory == nullptr) return;
        stack_t current{};
        // Switched off only if it is still the thread's current stack, as other code may have
        // installed its own since. This must come before munmap, or a signal handler could run on
        // unmapped memory.
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
        ::munmap(memory, size);
    }
};

thread_local SignalStack t_signal_stack;

}  // namespace

void set_thread_name(std::string_view name) {
    // The full name is kept for reports; the system gets only its first 15 bytes.
    t_thread_name = std::string(name);
    std::string os_name(name.substr(0, kOsThreadNameMax));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string current_thread_name() {
    // A name that was set wins over the main-thread mark.
    if (!t_thread_name.empty()) return t_thread_name;
    if (t_is_main) return "main";
    return "<unnamed>";
}

void mark_main_thread() {
    t_is_main = true;
}

// Returns the name without allocating. The pointer refers to the calling thread's own string and
// goes stale when that thread is renamed or ends.
const char* current_thread_name_c() {
    if (!t_thread_name.empty()) return t_thread_name.c_str();
    return t_is_main ? "main" : "<unnamed>";
}

// A handler for stack overflow cannot run on the exhausted stack, so the thread gets a separate
// one. Every failure here just leaves the thread without it.
void use_alternate_signal_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return;
    if ((current.ss_flags & SS_DISABLE) == 0) return;  // the thread has one already
    const std::size_t size = std::max<std::size_t>(kSignalStackBytes, SIGSTKSZ);
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, size);
        return;
    }
    // Recorded only once the stack is in use; from here on the thread-local destructor owns the
    // memory.
    t_signal_stack.memory = memory;
    t_signal_stack.size = size;
}

std::vector<void*> capture_stack() {
    void* frames[kMaxStackFrames];
    // Frames beyond the 64 innermost are cut off.
    int count = ::backtrace(frames, kMaxStackFrames);
    return std::vector<void*>(frames, frames + std::max(count, 0));
}

// The stack is captured during construction, before the throw unwinds the frames that led here.
Panic::Panic(const std::string& text, std::source_location where)
    : std::runtime_error(text), location_(format_location(where)), stack_(capture_stack()) {}

void panic(const std::string& text, std::source_location where) {
    throw Panic(text, where);
}

// Rethrows the failure to learn its type, since an exception_ptr cannot be inspected directly.
// Empty texts and unknown types become "unknown panic", so the result is never empty.
std::string failure_text(const std::exception_ptr& failure) {
    if (!failure) return "unknown panic";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::string text = e.what();
        return text.empty() ? "unknown panic" : text;
    } catch (const std::string& s) {
        return s.empty() ? "unknown panic" : s;
    } catch (const char* s) {
        return (s == nullptr || *s == '\0') ? "unknown panic" : std::string(s);
    } catch (...) {
        return "unknown panic";
    }
}

FailureFacts failure_facts(const std::exception_ptr& failure, std::string boundary) {
    FailureFacts facts{failure_text(failure), {}, current_thread_name()};
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Panic& p) {
            facts.location = p.location();
            facts.stack = p.stack();
        } catch (...) {
        }
    }
    // Only a Panic brings a location and stack. For other failures the place that caught them
    // stands in, and at_boundary tells the reader that it is not the throwing line.
    if (facts.location.empty()) {
        facts.location = std::move(boundary);
        facts.at_boundary = true;
    }
    return facts;
}

std::string failure_location(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const Panic& p) {
        return p.location();
    } catch (...) {
        return {};
    }
}

// Hands back the replaced hook, so a caller can restore it or call on to it.
PanicHook set_panic_hook(PanicHook hook) {
    std::lock_guard lock(hook_mutex());
    PanicHook previous = std::move(hook_slot());
    hook_slot() = std::move(hook);
    return previous;
}

void record_failure(const std::exception_ptr& failure, std::source_location boundary) {
    PanicHook hook;
    {
        std::lock_guard lock(hook_mutex());
        // Copied under the lock and called after its release, so a hook that itself calls
        // set_panic_hook or record_failure does not deadlock on the mutex.
        hook = hook_slot();
    }
    if (!hook) return;
    try {
        hook(failure_facts(failure, format_location(boundary)));
    } catch (...) {
        // The recorder itself failed; nothing more can be done about it here.
    }
}

std::optional<std::string> run_guarded(const std::function<void()>& body,
                                       std::source_location boundary) {
    try {
        body();
        return std::nullopt;
    } catch (...) {
        // Held in a variable because the hook and the returned text both need the same failure.
        auto failure = std::current_exception();
        record_failure(failure, boundary);
        return failure_text(failure);
    }
}

ThreadStart spawn_named_thread(std::string name, std::function<void()> body) {
    try {
        std::thread worker([name = std::move(name), body = std::move(body)]() {
            // Named before the body runs, so a failure recorded from it carries the thread's name.
            set_thread_name(name);
            use_alternate_signal_stack();
            // Nothing may leave a thread body: an exception here would end the process.
            run_guarded(body);
        });
        // A detached thread cannot be joined, so whatever the body refers to must outlive it.
        worker.detach();
        return true;
    } catch (const std::exception& e) {
        // Reached when the thread could not be started, for instance for lack of resources;
        // failures of the body go to run_guarded instead.
        return {false, e.what()};
    } catch (...) {
        return {false, "unknown error"};
    }
}

void end_process(int status) {
    // _Exit skips exit handlers, static destructors and stream flushing, so open C output streams
    // are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tidebell
