/*
 * Keeps which motors run and when the controller was last heard, one time shared by all three
 * ports. Each method takes the mutex, so calls may come from different threads.
 */
#include "server/motor_watchdog.h"

namespace server {

void MotorWatchdog::heard(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  last_heard_ = now;
}

void MotorWatchdog::started(int port, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  running_.at(static_cast<std::size_t>(port)) = true;
  last_heard_ = now;
  why_.clear();
}

void MotorWatchdog::stopped(int port) {
  std::lock_guard lock(mutex_);
  running_.at(static_cast<std::size_t>(port)) = false;
}

std::array<bool, 3> MotorWatchdog::overdue(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::array<bool, 3> due{};
  // Exactly the limit is still in time: with 1000 ms, motors fall due after more than 1000.
  if (now - last_heard_ <= limit_) return due;
  for (std::size_t port = 0; port < running_.size(); ++port) {
    if (!running_[port]) continue;
    due[port] = true;
    // Cleared here so that the next call does not report the same stop again.
    running_[port] = false;
    why_ = "stopped: no word from the controller for " + std::to_string(limit_.count()) + " ms";
  }
  return due;
}

std::string MotorWatchdog::why_stopped() const {
  std::lock_guard lock(mutex_);
  return why_;
}

}  // namespace server
