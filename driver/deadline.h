// The moment a wait must end by, and what is left of it: every wait of the
// driver (a reply, a send, a connect, a search) counts down one of these.
#pragma once

#include <chrono>

namespace brickdrv {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline in_ms(long long milliseconds) { return from(Clock::now(), milliseconds); }
  static Deadline from(Clock::time_point start, long long milliseconds) {
    return Deadline(start + std::chrono::milliseconds(milliseconds));
  }

  // Milliseconds left, 0 once passed; never more than an int holds.
  int remaining_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
  }

 private:
  explicit Deadline(Clock::time_point at) : at_(at) {}
  Clock::time_point at_;
};

}  // namespace brickdrv
