#include "driver/paced_transport.h"

#include <thread>

#include "driver/driver_codes.h"

namespace brickdrv {

int turn_around_ms(int setting_ms, int radio_default_ms) {
  return setting_ms >= 0 && setting_ms <= kMaxTurnAroundMs ? setting_ms : radio_default_ms;
}

PacedTransport::PacedTransport(std::unique_ptr<Transport> inner, int gap_ms, bool learns)
    : inner_(std::move(inner)), gap_(gap_ms), learns_(learns) {
  if (gap_ms > 0) quiet_until_ = Clock::now() + gap_;
}

void PacedTransport::pace_by(int gap_ms) {
  gap_ = std::chrono::milliseconds(gap_ms);
  quiet_until_ = Clock::now() + gap_;
}

int PacedTransport::send(const uint8_t* telegram, std::size_t length, int timeout_ms) {
  if (gap_.count() == 0) return inner_->send(telegram, length, timeout_ms);  // not paced (yet): no clock read
  // The wait is part of getting the telegram out: it counts against the
  // send's time-out like a full buffer would.
  const auto now = Clock::now();
  if (quiet_until_ > now) {
    if (quiet_until_ - now > std::chrono::milliseconds(timeout_ms)) return kTimeout;
    std::this_thread::sleep_until(quiet_until_);
  }
  const int sent = inner_->send(telegram, length, timeout_ms);
  quiet_until_ = Clock::now() + gap_;
  return sent;
}

int PacedTransport::receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  const int got = inner_->receive(buffer, capacity, timeout_ms);
  // The brick turns the link around after each reply it sends.
  if (got > 0 && gap_.count() > 0) quiet_until_ = Clock::now() + gap_;
  return got;
}

std::unique_ptr<Transport> pace(std::unique_ptr<Transport> inner, int gap_ms) {
  if (!inner || gap_ms <= 0) return inner;
  return std::make_unique<PacedTransport>(std::move(inner), gap_ms);
}

std::unique_ptr<Transport> pace_when_seen(std::unique_ptr<Transport> inner, int gap_setting_ms) {
  if (!inner || gap_setting_ms >= 0) return pace(std::move(inner), turn_around_ms(gap_setting_ms, 0));
  return std::make_unique<PacedTransport>(std::move(inner), 0, true);
}

}  // namespace brickdrv
