// The link between host and brick as a Bluetooth link behaves, for the
// stream server and the in-process link alike:
// - latency: the brick turns the link around for every reply, so a reply
//   leaves `reply_ms` after its request arrived, and one reply waits for the
//   turn-around of the one before it;
// - pacing: after each reply it sends the brick takes nothing for
//   `turn_around_ms`, and after each telegram it takes nothing for half of
//   that (an allowance for the simulator's own late reading, see takes()); a
//   telegram that comes then is dropped (and counted in the brick's log), as
//   a real brick loses it;
// - a slow connect: the first reply of a connection leaves no earlier than
//   `connect_ms` after the connection's first telegram;
// - late replies: every `late_every`-th reply leaves `late_ms` later still,
//   past the host's time-out;
// - the sleep timer: `sleep_ms` after the last KEEPALIVE (or the switch-on)
//   the brick switches itself off (sim_brick.h, sim_switched_off).
// All zero is a link as fast as the medium under it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace sim {

struct LinkLatency {
  int reply_ms = 0;
  int turn_around_ms = 0;
  int connect_ms = 0;
  int late_ms = 0;
  int late_every = 0;
  int sleep_ms = 0;
};

inline constexpr int kMaxReplyLatencyMs = 10000;
inline constexpr int kBluetoothTurnAroundMs = 30;  // what "bt" turns on

// A number of milliseconds from 0 to kMaxReplyLatencyMs; false (and why, in
// error) for anything else.
bool latency_parse(std::string_view text, LinkLatency& latency, std::string& error);

// Settings such as "bt,sleep=60000,connect=3000", separated by commas or
// blanks: bt (pacing with the brick's 30 ms turn-around), gap=MS (pacing
// with another), latency=MS, connect=MS, late=MS with every=N (every N-th
// reply late; 1 when not given), sleep=MS. Settings not named keep their
// value. On a bad setting returns false with the reason in error.
bool link_parse(std::string_view text, LinkLatency& link, std::string& error);

// The instants replies may leave and which telegrams the brick takes, one
// connection's worth.
class ReplyPacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ReplyPacer(LinkLatency latency = {}) : latency_(latency) {}

  // Whether replies are held back at all (else they leave at once).
  bool delays() const { return latency_.reply_ms > 0 || latency_.connect_ms > 0 || latency_.late_ms > 0; }

  // Whether the brick takes a telegram that arrived at `arrived`: not while
  // it is still turning the link around after the telegram or reply before.
  bool takes(Clock::time_point arrived);

  // When the reply to a request that arrived at `arrived` may leave.
  Clock::time_point reply_due(Clock::time_point arrived);

 private:
  LinkLatency latency_;
  Clock::time_point last_due_{};
  Clock::time_point busy_until_{};
  Clock::time_point first_arrival_{};
  bool connected_ = false;
  int replies_ = 0;
};

}  // namespace sim
