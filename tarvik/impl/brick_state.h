// What a tarvik::Brick owns, shared with its Motor and Sensor handles so
// that they stay safe after the Brick moves or closes. Private to the
// library (not installed).
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <tarvik/result.h>

#include "link/brick_connection.h"
#include "tarvik/impl/context_state.h"

namespace tarvik {
inline namespace v0 {
namespace detail {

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
  // Brick::cancel() sets it, from any thread; every wait of the link and of
  // the facade looks at it. Outside the turn, so it never waits for a call.
  std::shared_ptr<brickdrv::StopFlag> stop;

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
  // True once Brick::cancel() asked.
  bool cancelled() const { return brick_.stop->requested(); }

 private:
  BrickState& brick_;
  std::lock_guard<std::mutex> turn_;
};

Error cancelled_error();

// Lets the telegrams that end a call (the stops after a cancel) go out: the
// pending cancel is held back while the object lives and stands again after.
class StopHeldBack {
 public:
  explicit StopHeldBack(brickdrv::StopFlag& stop) : stop_(stop), reason_(stop.take()) {}
  ~StopHeldBack() {
    if (reason_ != 0) stop_.request(reason_);
  }
  StopHeldBack(const StopHeldBack&) = delete;
  StopHeldBack& operator=(const StopHeldBack&) = delete;

 private:
  brickdrv::StopFlag& stop_;
  int reason_;
};
Error closed_error();

}  // namespace detail
}  // namespace v0
}  // namespace tarvik

// Starts a call on the brick state points to (a shared_ptr), as the object
// call; returns Errc::not_open from the function when the brick is closed.
#define TARVIK_BRICK_CALL(state, call)                                \
  if (!(state)) return ::tarvik::detail::closed_error();            \
  ::tarvik::detail::BrickCall call(*(state));                         \
  if (!call.open()) return ::tarvik::detail::closed_error()

