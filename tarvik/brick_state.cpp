#include "tarvik/impl/brick_state.h"

#include <algorithm>
#include <cstdint>

#include "commands/brick_commands.h"
#include "commands/motor_control.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0::detail {

BrickState::BrickState(std::shared_ptr<ContextState> owner) : context(std::move(owner)) {
  link.context = &context->driver;
  link_init(link);
  stop = link.stop;
}

BrickState::~BrickState() { close(); }

void BrickState::close() noexcept {
  // First, so that a thread calling again and again cannot hold the brick
  // from the close: its next turn finds the brick closed.
  closed_.store(true);
  std::thread timer_going;
  {
    std::lock_guard lock(timer_mutex);
    timer_stopping = true;
    timer_going = std::move(timer);
  }
  timer_wake.notify_all();
  if (timer_going.joinable()) timer_going.join();
  {
    std::lock_guard turn(call);
    if (link.device != nullptr) {
      const StopHeldBack closing(*this);
      for (std::size_t port = 0; port < motor_running.size(); ++port)
        if (motor_running[port]) motor_coast(link, static_cast<int>(port));
      motor_running = {};
      link_close(link);
    }
  }
  // Wakes a call that waits between its turns (a drive, a wait for a
  // message): its next turn finds the brick closed.
  stop->request(brickdrv::kCancelRequested);
}

void BrickState::keep_alive_every(std::chrono::milliseconds every) {
  const int ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(every.count(), 0, INT32_MAX));
  keep_alive_ms_.store(ms);
  std::lock_guard lock(timer_mutex);
  if (timer_stopping) return;
  timer_changed = true;
  timer_wake.notify_all();
  if (!timer.joinable() && ms > 0) timer = std::thread([this] { keep_alive_loop(); });
}

void BrickState::apply_keep_alive() { link_keep_alive_every_ms(link, keep_alive_ms_.load(std::memory_order_relaxed)); }

// Sleeps until the link's next keep-alive is due, then sends it unless a call
// sent one meanwhile; while a call runs, its own exchanges keep the brick on.
void BrickState::keep_alive_loop() {
  std::unique_lock lock(timer_mutex);
  while (!timer_stopping) {
    timer_changed = false;
    lock.unlock();
    int wait_ms = -1;
    {
      std::lock_guard turn(call);
      apply_keep_alive();
      link_keep_alive_if_due(link);
      link.status = DriverStatus{};  // a failure here is the next call's to find
      wait_ms = link_ms_until_keep_alive(link);
    }
    lock.lock();
    const auto woken = [this] { return timer_stopping || timer_changed; };
    if (wait_ms < 0)
      timer_wake.wait(lock, woken);
    else
      timer_wake.wait_for(lock, std::chrono::milliseconds(wait_ms), woken);
  }
}

void BrickState::cancel() noexcept {
  const int before = cancel_state_.fetch_or(kWanted);
  if (before < kHold) stop->request(brickdrv::kCancelRequested);
}

void BrickState::resume() noexcept {
  cancel_state_.fetch_and(~kWanted);
  stop->take();
}

StopHeldBack::StopHeldBack(BrickState& brick) : brick_(brick) {
  brick_.cancel_state_.fetch_add(BrickState::kHold);
  brick_.stop->take();
}

StopHeldBack::~StopHeldBack() {
  const int after = brick_.cancel_state_.fetch_sub(BrickState::kHold) - BrickState::kHold;
  if (after == BrickState::kWanted) brick_.stop->request(brickdrv::kCancelRequested);
}

BrickCall::BrickCall(BrickState& brick) : brick_(brick), turn_(brick.call) {
  begin_call(brick_.link);
  brick_.apply_keep_alive();
}

Error cancelled_error() { return Error(Errc::cancelled, "cancelled"); }
Error closed_error() { return Error(Errc::not_open, "the brick is closed"); }

}  // namespace tarvik::inline v0::detail
