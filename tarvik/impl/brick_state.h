// What a tarvik::Brick owns, shared with its Motor and Sensor handles so
// that they stay safe after the Brick moves or closes. Private to the
// library (not installed).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <tarvik/result.h>

#include "link/brick_connection.h"
#include "tarvik/impl/context_state.h"

namespace tarvik::inline v0::detail {

struct BrickState {
  explicit BrickState(std::shared_ptr<ContextState> owner);
  ~BrickState();
  BrickState(const BrickState&) = delete;
  BrickState& operator=(const BrickState&) = delete;

  // Coasts what this brick set running, stops the timer, closes the link.
  void close() noexcept;

  // Starts or changes the keep-alive timer; zero stops it.
  void keep_alive_every(std::chrono::seconds idle);

  std::shared_ptr<ContextState> context;
  // One exchange at a time: the caller's threads and the keep-alive timer.
  std::mutex call;
  BrickConnection link{};
  std::string resource_name;
  // The motors the facade set running and has not stopped since: closing
  // the brick stops them, so a program that ends leaves none running.
  std::array<bool, 3> motor_running{};
  std::atomic<bool> cancelled{false};

 private:
  void keep_alive_loop();

  std::mutex timer_mutex;
  std::condition_variable timer_wake;
  std::chrono::seconds idle{0};
  bool timer_stopping = false;
  std::thread timer;
};

// A call on an open brick: holds the brick's turn and clears the status
// record; open() is false (and why in refusal()) when the brick is closed.
class BrickCall {
 public:
  explicit BrickCall(BrickState& brick);
  bool open() const { return brick_.link.device != nullptr; }
  BrickConnection& link() { return brick_.link; }
  BrickState& brick() { return brick_; }
  // Errc::cancelled once Brick::cancel() asked.
  bool cancelled() const { return brick_.cancelled.load(); }

 private:
  BrickState& brick_;
  std::lock_guard<std::mutex> turn_;
};

Error cancelled_error();
Error closed_error();

}  // namespace tarvik::inline v0::detail

// Starts a call on the brick state points to (a shared_ptr), as the object
// call; returns Errc::not_open from the function when the brick is closed.
#define TARVIK_BRICK_CALL(state, call)                                \
  if (!(state)) return ::tarvik::detail::closed_error();            \
  ::tarvik::detail::BrickCall call(*(state));                         \
  if (!call.open()) return ::tarvik::detail::closed_error()

