/*
 * Keeps the shared list of toasts under its mutex, with the text as the key for replacing and
 * dismissing. No timer removes a toast: expired ones go when current_toasts is next called.
 */
#include "commands/toast_list.hpp"

#include <algorithm>

namespace tidebell {

namespace {

void remove_text(std::vector<Toast>& items, const std::string& text) {
    std::erase_if(items, [&](const Toast& toast) { return toast.text == text; });
}

}  // namespace

void push_toast(ToastList& list, ToastKind kind, std::string text,
                std::chrono::nanoseconds lifetime, std::optional<ToastAction> action) {
    if (text.empty()) return;
    // Read before locking, so the clock's code never runs under the mutex. Racing pushes may
    // therefore be stored out of stamp order.
    const auto now = list.clock();
    std::lock_guard guard(list.lock);
    remove_text(list.items, text);
    list.items.push_back(Toast{kind, std::move(text), std::move(action), now, lifetime});
    if (list.items.size() > kMaxToasts)
        list.items.erase(
            list.items.begin(),
            list.items.begin() + static_cast<std::ptrdiff_t>(list.items.size() - kMaxToasts));
}

void dismiss_toast(ToastList& list, const std::string& text) {
    std::lock_guard guard(list.lock);
    remove_text(list.items, text);
}

std::vector<Toast> current_toasts(ToastList& list) {
    const auto now = list.clock();
    std::lock_guard guard(list.lock);
    std::erase_if(list.items, [now](const Toast& toast) {
        // A clock reading before the creation counts as no age at all.
        const auto age =
            now > toast.created ? now - toast.created : std::chrono::steady_clock::duration::zero();
        // A toast of 4.6 s is gone at exactly 4.6 s.
        return age >= toast.lifetime;
    });
    return list.items;
}

}  // namespace tidebell
