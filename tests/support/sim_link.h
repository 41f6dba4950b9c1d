// A connection to a simulated brick of the test's own, through a recording
// transport: every telegram the driver sends can be looked at afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/recording_transport.h"

namespace testing_support {

// The brick lives longer than the connection: closing the connection may
// still close handles on it.
struct SimBrickOwner {
  sim::SimBrick brick;
  explicit SimBrickOwner(const sim::SimConfig& config = {}) { sim::sim_init(brick, config); }
  ~SimBrickOwner() { sim::sim_release(brick); }
  SimBrickOwner(const SimBrickOwner&) = delete;
  SimBrickOwner& operator=(const SimBrickOwner&) = delete;
};

struct SimLink : SimBrickOwner, RecordedLink {
  explicit SimLink(const sim::SimConfig& config = {}) : SimBrickOwner(config), RecordedLink(&brick) {}

  // System commands with this opcode sent since the start or the last forget().
  std::size_t sent_count(uint8_t opcode) const {
    return static_cast<std::size_t>(std::count_if(script->sent.begin(), script->sent.end(), [&](const auto& t) {
      return t.size() >= 2 && t[1] == opcode;
    }));
  }
  void forget() { script->sent.clear(); }

  bool all_brick_handles_free() const {
    for (const auto& h : brick.flash.handles)
      if (h.use != sim::HandleUse::kFree) return false;
    for (const auto& s : brick.modules.searches)
      if (s.open) return false;
    return true;
  }
};

// The fixture of a suite whose every test talks to a simulated brick of its own.
struct SimLinkTest : ::testing::Test, SimLink {};

}  // namespace testing_support
