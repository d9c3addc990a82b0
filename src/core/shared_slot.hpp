// A value one thread hands to another: a reference-counted, mutex-guarded optional. A background
// job puts its result in; the window takes it out or reads a copy, each under the lock for only
// that one operation.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tidebell {

template <class T>
class SharedSlot {
  public:
    SharedSlot() = default;
    explicit SharedSlot(T value) : value_(std::move(value)) {}

    // Replaces the content.
    void put(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Takes the content out, leaving the slot empty.
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        std::optional<T> taken = std::move(value_);
        value_.reset();
        return taken;
    }
    // A copy of the content.
    std::optional<T> copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }

  private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
};

// A slot shared between its filler and its reader.
template <class T>
using SlotRef = std::shared_ptr<SharedSlot<T>>;

template <class T>
SlotRef<T> make_slot() {
    return std::make_shared<SharedSlot<T>>();
}

}  // namespace tidebell
