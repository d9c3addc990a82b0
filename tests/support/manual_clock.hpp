// A clock that moves only when the test moves it, for code with lifetimes and cooldowns.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tidebell::testing {

class ManualClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;

    explicit ManualClock(time_point start = time_point(std::chrono::hours(1)))
        : now_(std::make_shared<time_point>(start)) {}

    time_point now() const { return *now_; }
    void advance(std::chrono::nanoseconds by) { *now_ += by; }

    // A function reading this clock, for code that takes `std::function<time_point()>`.
    std::function<time_point()> as_function() const {
        auto now = now_;
        return [now] { return *now; };
    }

  private:
    std::shared_ptr<time_point> now_;
};

}  // namespace tidebell::testing
