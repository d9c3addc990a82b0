// Installs a panic hook that keeps every recorded failure, for the test's lifetime.
#pragma once

#include <mutex>
#include <vector>

#include "failure.hpp"

namespace tidebell::testing {

class PanicRecorder {
  public:
    PanicRecorder() {
        previous_ = set_panic_hook([this](const FailureFacts& facts) {
            std::lock_guard lock(mutex_);
            facts_.push_back(facts);
        });
    }
    ~PanicRecorder() { set_panic_hook(previous_); }
    PanicRecorder(const PanicRecorder&) = delete;
    PanicRecorder& operator=(const PanicRecorder&) = delete;

    std::vector<FailureFacts> facts() const {
        std::lock_guard lock(mutex_);
        return facts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<FailureFacts> facts_;
    PanicHook previous_;
};

}  // namespace tidebell::testing
