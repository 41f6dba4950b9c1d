// Pacing for links that turn around, as the brick's Bluetooth link does: it
// is half-duplex, and a telegram that comes within about 30 ms of the last
// one (or of the brick's last reply) is lost. A paced link sends nothing
// inside that window, commands without a reply included.
#pragma once

#include <chrono>
#include <memory>

#include "driver/transport.h"

namespace brickdrv {

inline constexpr int kDefaultTurnAroundMs = 30;
inline constexpr int kMaxTurnAroundMs = 1000;

// The turn-around window for a medium: the setting's bt_gap_ms when it is
// set (0 turns pacing off), else radio_default_ms. A radio link (RFCOMM, a
// serial device) defaults to kDefaultTurnAroundMs; other byte streams (TCP,
// a pseudo-terminal, the in-process brick) default to 0 and are paced only
// when the setting asks for it.
int turn_around_ms(int setting_ms, int radio_default_ms);

// The first telegram waits the window too: the last telegram of a program
// that ran just before may still be turning the link around.
class PacedTransport final : public Transport {
 public:
  // learns: a link that is not paced until its brick is seen to turn the
  // link around (probe_learning_turn_around), when gap_ms is 0.
  PacedTransport(std::unique_ptr<Transport> inner, int gap_ms, bool learns = false);

  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override;
  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  int discard_pending() override { return inner_->discard_pending(); }
  void in_step() override { inner_->in_step(); }
  bool gone() const override { return inner_->gone(); }
  int reply_timeout_ms() const override { return inner_->reply_timeout_ms(); }
  bool may_drop_telegrams() const override { return gap_.count() > 0; }

  bool learns() const { return learns_; }
  // Paces by gap_ms from now on: the brick was seen to turn the link around.
  void pace_by(int gap_ms);
  void attach(const StopFlag* stop, const DriverContext* context) override { inner_->attach(stop, context); }

 private:
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<Transport> inner_;
  std::chrono::milliseconds gap_;
  bool learns_;
  Clock::time_point quiet_until_{};  // no telegram goes out before this
};

// inner paced by gap_ms, or inner itself when gap_ms is 0 (or inner is null).
std::unique_ptr<Transport> pace(std::unique_ptr<Transport> inner, int gap_ms);

// For a stream that needs no pacing of its own (TCP, a pseudo-terminal) but
// may lead to a brick whose link turns around (a simulator, a relay): paced
// by the setting when it is given (gap_setting_ms 0 or more), else a link
// that learns at its probe.
std::unique_ptr<Transport> pace_when_seen(std::unique_ptr<Transport> inner, int gap_setting_ms);

}  // namespace brickdrv
