// Toasts: short messages floating over the window for a few seconds. Raised from any thread,
// read by the window every frame. The text is a toast's identity: pushing a text again replaces
// the toast with it, and at most four toasts are kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/expiring_map.hpp"

namespace tidebell {

enum class ToastKind : std::uint8_t {
    Started = 0,  // an operation has started
    Success = 1,
    Failure = 2,
    PersonalBest = 3,  // a new personal best; carries an open-report action
};

// A button offered on a toast; pressing it dismisses the toast and does the action.
struct ToastAction {
    enum class Kind : std::uint8_t {
        OpenReport,  // `text` names a replay file whose report the History tab opens
        RevealFile,  // `text` is a file path shown in the file manager
    };
    Kind kind = Kind::OpenReport;
    std::string text;

    bool operator==(const ToastAction&) const = default;
};

struct Toast {
    ToastKind kind = ToastKind::Started;
    std::string text;
    std::optional<ToastAction> action;
    std::chrono::steady_clock::time_point created;
    std::chrono::nanoseconds lifetime{0};
};

// Lifetimes in use: toasts without an action, and toasts with one.
inline constexpr std::chrono::nanoseconds kToastLifetime =
    std::chrono::seconds(4) + std::chrono::milliseconds(600);
inline constexpr std::chrono::nanoseconds kActionToastLifetime = std::chrono::seconds(10);
// A notice about the user's settings file: long enough to read where the old file is.
inline constexpr std::chrono::nanoseconds kSettingsNoticeLifetime = std::chrono::seconds(20);

inline constexpr std::size_t kMaxToasts = 4;

// The toasts, oldest first, behind their own mutex; the clock stamps and ages them.
struct ToastList {
    explicit ToastList(CacheClock clock = steady_cache_clock()) : clock(std::move(clock)) {}

    std::mutex lock;
    std::vector<Toast> items;
    CacheClock clock;
};

// Appends a toast, first removing any with the same text and afterwards the oldest beyond four.
// An empty text adds nothing.
void push_toast(ToastList& list, ToastKind kind, std::string text,
                std::chrono::nanoseconds lifetime, std::optional<ToastAction> action = {});

// Removes every toast with this text.
void dismiss_toast(ToastList& list, const std::string& text);

// Drops the toasts whose age has reached their lifetime and returns a copy of the rest, in order.
std::vector<Toast> current_toasts(ToastList& list);

}  // namespace tidebell
