// When a connection owes the brick a KEEPALIVE. The brick's sleep timer
// restarts at a KEEPALIVE and at nothing else (other traffic, Bluetooth
// included, does not count), so one is due whenever none went out for the
// interval, however busy the link is meanwhile. The one rule for every
// program: the device applies it before each telegram it sends, and a
// program that waits on its own asks it when to wake.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace brickdrv {

class KeepAliveSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // The first one is due interval_ms after start (the open); 0 or less: never.
  KeepAliveSchedule(Clock::time_point start, int interval_ms) : last_(start) { set_interval_ms(interval_ms); }

  void set_interval_ms(int interval_ms) {
    interval_ = std::chrono::milliseconds(interval_ms > 0 ? interval_ms : 0);
  }
  bool off() const { return interval_.count() == 0; }

  bool due(Clock::time_point now) const { return !off() && now - last_ >= interval_; }
  // True when none can be due before `before` and a little later: a reading
  // up to `lag` behind the clock settles it.
  bool far(Clock::time_point before, Clock::duration lag) const {
    return off() || before + lag < last_ + interval_;
  }

  // Whole milliseconds until one is due, rounded up so that a wait of that
  // long ends with one due (0: due now); -1 when keep-alive is off.
  int ms_until_due(Clock::time_point now) const {
    if (off()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(last_ + interval_ - now).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

  // A KEEPALIVE went out at `at`, whoever sent it.
  void sent(Clock::time_point at) { last_ = at; }

 private:
  Clock::time_point last_;
  std::chrono::milliseconds interval_{0};
};

// True for a KEEPALIVE telegram, with a reply asked or not: its type byte
// and its body from the opcode on.
bool keeps_alive(uint8_t type, const uint8_t* body, std::size_t length);

}  // namespace brickdrv
