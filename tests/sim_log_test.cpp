// The simulated brick's in-memory telegram log: there only when asked for,
// and never longer than its bound, so a brick serving for days stays small.
#include <gtest/gtest.h>

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace {

const uint8_t kBattery[] = {wire::kDirectReply, wire::kGetBatteryLevel};

TEST(SimLog, KeptOnlyWhenAskedFor) {
  sim::SimBrick brick;
  sim::sim_init(brick, {});
  for (int i = 0; i < 10; ++i) sim::sim_handle(brick, kBattery, sizeof kBattery);
  EXPECT_TRUE(brick.log.empty());
  sim::sim_release(brick);
}

TEST(SimLog, KeepsTheLatestRecordsUpToItsBound) {
  sim::SimBrick brick;
  sim::SimConfig config;
  config.keep_log = true;
  sim::sim_init(brick, config);
  const uint8_t first[] = {wire::kDirectReply, wire::kKeepAlive};
  sim::sim_handle(brick, first, sizeof first);
  ASSERT_EQ(brick.log.size(), 2u);  // the command and its reply
  EXPECT_TRUE(brick.log.front().received);
  EXPECT_EQ(brick.log.front().bytes, std::vector<uint8_t>(first, first + sizeof first));
  EXPECT_FALSE(brick.log.back().received);
  EXPECT_EQ(brick.log.back().bytes[1], wire::kKeepAlive);

  for (std::size_t i = 0; i < sim::kMaxLogRecords; ++i) sim::sim_handle(brick, kBattery, sizeof kBattery);
  EXPECT_EQ(brick.log.size(), sim::kMaxLogRecords);
  EXPECT_EQ(brick.log.front().bytes[1], wire::kGetBatteryLevel);  // the oldest went first
  EXPECT_FALSE(brick.log.back().received);
  sim::sim_release(brick);
}

}  // namespace
