// The in-process simulated brick as a medium: a telegram goes straight to the
// brick and its reply waits here until it is received.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "driver/transport.h"
#include "sim/sim_brick.h"

namespace sim_medium {

class SimTransport final : public brickdrv::Transport {
 public:
  explicit SimTransport(sim::SimBrick& brick) : brick_(brick) {}
  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override;
  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  void discard_pending() override { replies_.clear(); }
  bool gone() const override { return false; }
  int reply_timeout_ms() const override { return 1000; }

 private:
  sim::SimBrick& brick_;
  std::deque<std::vector<uint8_t>> replies_;
};

std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick);

}  // namespace sim_medium
