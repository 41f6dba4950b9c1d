// The link latency of the simulated brick: its setting, the instants it
// gives replies, and the in-process link that keeps to them.
#include <gtest/gtest.h>

#include <chrono>

#include "driver/driver_codes.h"
#include "sim_medium/sim_transport.h"
#include "protocol/wire_constants.h"
#include "sim/link_latency.h"

namespace {

using std::chrono::milliseconds;

TEST(LinkLatency, ParsesMillisecondsInRange) {
  const struct {
    const char* text;
    bool ok;
    int ms;
  } cases[] = {{"0", true, 0}, {"30", true, 30}, {"10000", true, 10000}, {"", false, 0},
               {"-1", false, 0}, {"10001", false, 0}, {"30ms", false, 0}, {" 30", false, 0},
               {"99999999999", false, 0}};
  for (const auto& c : cases) {
    sim::LinkLatency latency{7};
    std::string error;
    EXPECT_EQ(sim::latency_parse(c.text, latency, error), c.ok) << c.text;
    EXPECT_EQ(latency.reply_ms, c.ok ? c.ms : 7) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
  }
}

// One turn-around per reply: replies to requests that came while another
// waited leave one latency apart, not all at once.
TEST(LinkLatency, RepliesLeaveOneTurnAroundAfterTheirRequestAndAfterEachOther) {
  sim::ReplyPacer pacer(sim::LinkLatency{30});
  const auto t0 = sim::ReplyPacer::Clock::now();
  EXPECT_EQ(pacer.reply_due(t0), t0 + milliseconds(30));
  EXPECT_EQ(pacer.reply_due(t0 + milliseconds(1)), t0 + milliseconds(60));
  EXPECT_EQ(pacer.reply_due(t0 + milliseconds(200)), t0 + milliseconds(230));  // an idle link starts afresh

  sim::ReplyPacer none;
  EXPECT_FALSE(none.delays());
  EXPECT_EQ(none.reply_due(t0), t0);
}

TEST(LinkLatency, InProcessLinkHoldsTheReplyAndTimesOutBeforeIt) {
  sim::SimBrick brick;
  sim::SimConfig config;
  config.latency.reply_ms = 50;
  sim::sim_init(brick, config);
  const auto made = sim_medium::make_sim_transport(brick);
  brickdrv::Transport& link = *made;
  const uint8_t battery[] = {wire::kDirectReply, wire::kGetBatteryLevel};
  uint8_t reply[wire::kMaxTelegram];

  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(link.send(battery, sizeof battery, 1000), 0);
  EXPECT_EQ(link.receive(reply, sizeof reply, 1000), 5);
  EXPECT_GE(std::chrono::steady_clock::now() - before, milliseconds(50));
  EXPECT_EQ(reply[1], wire::kGetBatteryLevel);

  // Asked to wait less than the latency, the receive gives up; the reply
  // still comes to a later receive.
  ASSERT_EQ(link.send(battery, sizeof battery, 1000), 0);
  EXPECT_EQ(link.receive(reply, sizeof reply, 5), brickdrv::kTimeout);
  EXPECT_EQ(link.receive(reply, sizeof reply, 1000), 5);
  sim::sim_release(brick);
}

}  // namespace
