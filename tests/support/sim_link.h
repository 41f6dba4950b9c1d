// A connection to a simulated brick of the test's own, through a recording
// transport: every telegram the driver sends can be looked at afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/recording_transport.h"

namespace testing_support {

struct SimLink {
  sim::SimBrick brick;
  BrickConnection link;
  std::shared_ptr<TransportScript> script;

  SimLink() {
    sim::sim_init(brick, sim::SimConfig{});
    script = attach_recording(link, &brick);
  }
  ~SimLink() {
    link_close(link);
    sim::sim_release(brick);
  }
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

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

}  // namespace testing_support
