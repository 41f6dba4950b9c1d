#include "driver/paced_transport.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "driver/driver_codes.h"

namespace brickdrv {

int turn_around_ms(int radio_default_ms) {
  const char* text = std::getenv("TARVIK_BT_GAP_MS");
  if (!text || !*text) return radio_default_ms;
  int ms = -1;
  const char* end = text + std::strlen(text);
  const auto [at, failure] = std::from_chars(text, end, ms);
  if (failure != std::errc() || at != end || ms < 0 || ms > kMaxTurnAroundMs) {
    static bool told = false;  // once per program, not once per link
    if (!told)
      std::fprintf(stderr, "tarvik: TARVIK_BT_GAP_MS ignored: not a number of milliseconds from 0 to %d\n",
                   kMaxTurnAroundMs);
    told = true;
    return radio_default_ms;
  }
  return ms;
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

std::unique_ptr<Transport> pace_when_seen(std::unique_ptr<Transport> inner) {
  const char* set = std::getenv("TARVIK_BT_GAP_MS");
  if (!inner || (set && *set)) return pace(std::move(inner), turn_around_ms(0));
  return std::make_unique<PacedTransport>(std::move(inner), 0, true);
}

}  // namespace brickdrv
