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

TEST(LinkModel, ReadsItsSettingsAndRefusesBadOnes) {
  sim::LinkLatency link;
  std::string error;
  ASSERT_TRUE(sim::link_parse("bt,sleep=60000 connect=3000,late=2500,every=4,latency=10", link, error)) << error;
  EXPECT_EQ(link.turn_around_ms, 30);
  EXPECT_EQ(link.sleep_ms, 60000);
  EXPECT_EQ(link.connect_ms, 3000);
  EXPECT_EQ(link.late_ms, 2500);
  EXPECT_EQ(link.late_every, 4);
  EXPECT_EQ(link.reply_ms, 10);
  sim::LinkLatency late;
  ASSERT_TRUE(sim::link_parse("gap=45,late=100", late, error));
  EXPECT_EQ(late.turn_around_ms, 45);
  EXPECT_EQ(late.late_every, 1) << "late alone holds every reply back";
  for (const char* bad : {"bt,sleep", "gap=-1", "fast", "late=1x", "sleep=99999999999"}) {
    sim::LinkLatency kept = link;
    error.clear();
    EXPECT_FALSE(sim::link_parse(bad, kept, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(kept.sleep_ms, 60000) << "a bad setting changes nothing: " << bad;
  }
}

// Which telegrams the brick takes with the Bluetooth model on, and when
// replies leave with a slow connect and late replies.
TEST(LinkModel, TakesNothingWhileTurningAroundAndHoldsFirstAndLateReplies) {
  sim::LinkLatency bt;
  bt.turn_around_ms = 30;
  sim::ReplyPacer pacer(bt);
  const auto t0 = sim::ReplyPacer::Clock::now();
  EXPECT_TRUE(pacer.takes(t0));
  EXPECT_FALSE(pacer.takes(t0 + milliseconds(1))) << "a second telegram right behind the first";
  EXPECT_FALSE(pacer.takes(t0 + milliseconds(14))) << "within the first half of the turn-around";
  EXPECT_TRUE(pacer.takes(t0 + milliseconds(30)));
  EXPECT_EQ(pacer.reply_due(t0 + milliseconds(30)), t0 + milliseconds(30));
  EXPECT_FALSE(pacer.takes(t0 + milliseconds(59))) << "inside the turn-around after the reply";
  EXPECT_TRUE(pacer.takes(t0 + milliseconds(60)));

  sim::LinkLatency slow;
  slow.connect_ms = 3000;
  slow.late_ms = 2500;
  slow.late_every = 2;
  sim::ReplyPacer first(slow);
  ASSERT_TRUE(first.delays());
  EXPECT_TRUE(first.takes(t0));
  EXPECT_EQ(first.reply_due(t0 + milliseconds(10)), t0 + milliseconds(3000));
  EXPECT_EQ(first.reply_due(t0 + milliseconds(4000)), t0 + milliseconds(6500)) << "every second reply late";
  EXPECT_EQ(first.reply_due(t0 + milliseconds(7000)), t0 + milliseconds(7000));
}

// The sleep timer of the built-in brick: off after its limit without a
// KEEPALIVE, and the link is gone; a KEEPALIVE in time keeps it on.
TEST(LinkModel, SleepTimerSwitchesTheBrickOffUnlessAKeepAliveCame) {
  sim::SimBrick brick;
  sim::SimConfig config;
  config.latency.sleep_ms = 150;
  sim::sim_init(brick, config);
  const auto made = sim_medium::make_sim_transport(brick);
  const uint8_t keep_alive[] = {wire::kDirectReply, wire::kKeepAlive};
  uint8_t reply[wire::kMaxTelegram];
  // The brick's clock is moved on by hand, so a busy machine cannot make
  // the case late.
  for (int i = 0; i < 6; ++i) {  // 600 ms in all, four times the limit
    brick.start -= milliseconds(100);
    ASSERT_EQ(made->send(keep_alive, sizeof keep_alive, 1000), 0) << i;
    ASSERT_EQ(made->receive(reply, sizeof reply, 1000), 7) << i;
    EXPECT_EQ(wire::get_u32(reply + 3), 150u) << "KEEPALIVE tells the sleep limit";
  }
  brick.start -= milliseconds(200);
  EXPECT_EQ(made->send(keep_alive, sizeof keep_alive, 1000), brickdrv::kLinkClosed);
  EXPECT_TRUE(made->gone());
  EXPECT_TRUE(brick.switched_off);
  sim::sim_release(brick);
}

}  // namespace
