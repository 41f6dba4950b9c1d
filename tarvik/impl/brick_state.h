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

#include "commands/sensor_reader.h"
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

  // Stops the timer, waits for the turn in progress, coasts what this brick
  // set running and closes the link; a call waiting between its turns then
  // ends with not_open. Safe beside calls on other threads, and twice.
  void close() noexcept;
  bool closed() const noexcept { return closed_.load(); }

  // The keep-alive's interval (0: off): the link's, which every call and
  // every exchange of it keeps, and the timer's, which sends it while no
  // call runs. Takes effect at the next turn; never waits for one.
  void keep_alive_every(std::chrono::milliseconds every);
  // Gives the link the interval last asked for; under the call lock.
  void apply_keep_alive();

  std::shared_ptr<ContextState> context;
  // One exchange at a time: the caller's threads and the keep-alive timer.
  // Never held together with timer_mutex.
  std::mutex call;
  BrickConnection link{};
  std::string resource_name;
  // The motors the facade set running and has not stopped since: closing
  // the brick stops them, so a program that ends leaves none running.
  std::array<bool, 3> motor_running{};
  // What the sensors' readings keep of their ports (the ultrasonic mode),
  // taken under the call lock like the link.
  SensorReader sensors;
  // Brick::cancel() sets it, from any thread; every wait of the link and of
  // the facade looks at it. Outside the turn, so it never waits for a call.
  std::shared_ptr<brickdrv::StopFlag> stop;

  // A cancel, as Brick::cancel() asks and resume() ends it; while a call
  // holds it back (StopHeldBack) the link's flag is not set, so the
  // telegrams that end a call go out whole.
  void cancel() noexcept;
  void resume() noexcept;
  bool cancel_wanted() const noexcept { return (cancel_state_.load() & kWanted) != 0; }

 private:
  friend class StopHeldBack;
  void keep_alive_loop();

  // Bit 0: a cancel is wanted; the rest counts the holds: one lock-free
  // word, so cancel() stays safe in a signal handler.
  static constexpr int kWanted = 1, kHold = 2;
  std::atomic<int> cancel_state_{0};

  std::atomic<bool> closed_{false};
  std::atomic<int> keep_alive_ms_{0};

  std::mutex timer_mutex;
  std::condition_variable timer_wake;
  bool timer_changed = false;  // the interval changed: the timer looks again
  bool timer_stopping = false;
  std::thread timer;
};

// A call on an open brick: holds the brick's turn and clears the status
// record; open() is false (and why in refusal()) when the brick is closed.
class BrickCall {
 public:
  explicit BrickCall(BrickState& brick);
  bool open() const { return brick_.link.device != nullptr && !brick_.closed(); }
  BrickConnection& link() { return brick_.link; }
  BrickState& brick() { return brick_; }
  // True once Brick::cancel() asked (and until resume()).
  bool cancelled() const { return brick_.cancel_wanted(); }

 private:
  BrickState& brick_;
  std::lock_guard<std::mutex> turn_;
};

Error cancelled_error();

// Lets the telegrams that end a call (the stops after a cancel, the clean-up
// of a transfer, the last pass of a replacement) go out: a cancel, pending
// or arriving, is held back while the object lives and stands again after.
class StopHeldBack {
 public:
  explicit StopHeldBack(BrickState& brick);
  ~StopHeldBack();
  StopHeldBack(const StopHeldBack&) = delete;
  StopHeldBack& operator=(const StopHeldBack&) = delete;

 private:
  BrickState& brick_;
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

