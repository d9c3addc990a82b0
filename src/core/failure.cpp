#include "core/failure.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tidebell {

namespace {

thread_local std::string t_thread_name;
thread_local bool t_is_main = false;

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

PanicHook& hook_slot() {
    static PanicHook hook;
    return hook;
}

constexpr std::size_t kOsThreadNameMax = 15;

}  // namespace

void set_thread_name(std::string_view name) {
    t_thread_name = std::string(name);
    std::string os_name(name.substr(0, kOsThreadNameMax));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string current_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    if (t_is_main) return "main";
    return "<unnamed>";
}

void mark_main_thread() {
    t_is_main = true;
}

Panic::Panic(const std::string& text, std::source_location where)
    : std::runtime_error(text),
      location_(fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column())) {}

void panic(const std::string& text, std::source_location where) {
    throw Panic(text, where);
}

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

PanicHook set_panic_hook(PanicHook hook) {
    std::lock_guard lock(hook_mutex());
    PanicHook previous = std::move(hook_slot());
    hook_slot() = std::move(hook);
    return previous;
}

void record_failure(const std::exception_ptr& failure) {
    PanicHook hook;
    {
        std::lock_guard lock(hook_mutex());
        hook = hook_slot();
    }
    if (!hook) return;
    FailureFacts facts{failure_text(failure), failure_location(failure), current_thread_name()};
    try {
        hook(facts);
    } catch (...) {
        // The recorder itself failed; nothing more can be done about it here.
    }
}

std::optional<std::string> run_guarded(const std::function<void()>& body) {
    try {
        body();
        return std::nullopt;
    } catch (...) {
        auto failure = std::current_exception();
        record_failure(failure);
        return failure_text(failure);
    }
}

ThreadStart spawn_named_thread(std::string name, std::function<void()> body) {
    try {
        std::thread worker([name = std::move(name), body = std::move(body)]() {
            set_thread_name(name);
            // Nothing may leave a thread body: an exception here would end the process.
            run_guarded(body);
        });
        worker.detach();
        return true;
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "unknown error"};
    }
}

void end_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tidebell
