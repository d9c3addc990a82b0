// Installs a panic hook that keeps every recorded failure, for the test's lifetime.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/failure.hpp"

namespace tidebell::testing {

class PanicRecorder {
  public:
    PanicRecorder() {
        previous_ = set_panic_hook([this](const FailureFacts& facts) {
            {
                std::lock_guard lock(mutex_);
                facts_.push_back(facts);
            }
            changed_.notify_all();
        });
    }
    ~PanicRecorder() { set_panic_hook(previous_); }
    PanicRecorder(const PanicRecorder&) = delete;
    PanicRecorder& operator=(const PanicRecorder&) = delete;

    std::vector<FailureFacts> facts() const {
        std::lock_guard lock(mutex_);
        return facts_;
    }

    // Waits until at least `count` failures were recorded (for failures on other threads);
    // gives up after a generous bound so a broken test fails instead of hanging.
    std::vector<FailureFacts> wait_for(std::size_t count) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return facts_.size() >= count; });
        return facts_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<FailureFacts> facts_;
    PanicHook previous_;
};

}  // namespace tidebell::testing
