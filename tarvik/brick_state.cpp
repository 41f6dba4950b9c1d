#include "tarvik/impl/brick_state.h"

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
  {
    std::lock_guard lock(timer_mutex);
    timer_stopping = true;
  }
  timer_wake.notify_all();
  if (timer.joinable()) timer.join();
  std::lock_guard turn(call);
  if (link.device == nullptr) return;
  const StopHeldBack closing(*this);
  for (std::size_t port = 0; port < motor_running.size(); ++port)
    if (motor_running[port]) motor_coast(link, static_cast<int>(port));
  motor_running = {};
  link_close(link);
}

void BrickState::keep_alive_every(std::chrono::seconds every) {
  {
    std::lock_guard lock(timer_mutex);
    if (timer_stopping) return;
    idle = every;
  }
  timer_wake.notify_all();
  if (!timer.joinable() && every.count() > 0) timer = std::thread([this] { keep_alive_loop(); });
}

void BrickState::keep_alive_loop() {
  std::unique_lock lock(timer_mutex);
  while (!timer_stopping) {
    if (idle.count() <= 0) {
      timer_wake.wait(lock);
      continue;
    }
    const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(idle);
    std::chrono::milliseconds quiet{0};
    {
      // A call in progress talks to the brick anyway; the timer waits its turn.
      std::unique_lock turn(call, std::try_to_lock);
      if (turn.owns_lock() && link.device != nullptr) {
        quiet = std::chrono::milliseconds(link_idle_ms(link));
        if (quiet >= every) {
          brick_keep_alive(link);
          link_note_outcome(link, false);
          link.status = DriverStatus{};
          quiet = std::chrono::milliseconds(0);
        }
      }
    }
    timer_wake.wait_for(lock, every - std::min(quiet, every));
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

BrickCall::BrickCall(BrickState& brick) : brick_(brick), turn_(brick.call) { begin_call(brick_.link); }

Error cancelled_error() { return Error(Errc::cancelled, "cancelled"); }
Error closed_error() { return Error(Errc::not_open, "the brick is closed"); }

}  // namespace tarvik::inline v0::detail
