// How late the link between host and brick lets replies through, as a
// Bluetooth link does: the brick turns the link around for every reply, so a
// reply leaves `reply_ms` after its request arrived, and one reply waits for
// the turn-around of the one before it. Telegrams without a reply cost no
// turn-around. Zero is a link as fast as the medium under it.
//
// The piece a fuller model of the radio (bandwidth, pacing of what the host
// sends) builds on: the stream server and the in-process link ask it when a
// reply may leave, and hold the reply until then.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace sim {

struct LinkLatency {
  int reply_ms = 0;
};

inline constexpr int kMaxReplyLatencyMs = 10000;

// A number of milliseconds from 0 to kMaxReplyLatencyMs; false (and why, in
// error) for anything else.
bool latency_parse(std::string_view text, LinkLatency& latency, std::string& error);

// The instants replies may leave, one link's worth.
class ReplyPacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReplyPacer(LinkLatency latency = {}) : latency_(latency) {}

  bool delays() const { return latency_.reply_ms > 0; }

  // When the reply to a request that arrived at `arrived` may leave.
  Clock::time_point reply_due(Clock::time_point arrived);

 private:
  LinkLatency latency_;
  Clock::time_point last_due_{};
};

}  // namespace sim
