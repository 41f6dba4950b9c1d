// The in-process simulated brick as a medium: a telegram goes straight to the
// brick and its reply waits here until it is received, and until the link's
// latency (the brick's LinkLatency) lets it through.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "driver/transport.h"
#include "sim/sim_brick.h"

namespace brickdrv {

class SimTransport final : public Transport {
 public:
  explicit SimTransport(sim::SimBrick& brick) : brick_(brick), pacer_(brick.latency) {}
  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override;
  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  void discard_pending() override { replies_.clear(); }
  bool gone() const override { return false; }
  int reply_timeout_ms() const override { return 1000; }

 private:
  struct HeldReply {
    sim::ReplyPacer::Clock::time_point due;
    std::vector<uint8_t> bytes;
  };
  sim::SimBrick& brick_;
  sim::ReplyPacer pacer_;
  std::deque<HeldReply> replies_;
};

std::unique_ptr<Transport> make_sim_transport(sim::SimBrick& brick);

}  // namespace brickdrv
