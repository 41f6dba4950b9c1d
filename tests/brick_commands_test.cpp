/*
 * Checks the exact bytes that the tone and battery commands send, and how the battery reply is
 * decoded, against a recording transport.
 */
#include <gtest/gtest.h>

#include "commands/brick_commands.h"
#include "support/recording_transport.h"

using testing_support::attach_recording;
using Bytes = std::vector<uint8_t>;

TEST(BrickCommands, ToneIsSentWithoutReplyInLittleEndian) {
  BrickConnection link;
  auto script = attach_recording(link);
  brick_play_tone(link, 523, 100);
  brick_play_tone(link, 659, 100);
  ASSERT_EQ(script->sent.size(), 2u);
  // Both numbers go low byte first: 523 is 0x020B, sent as 0B 02, and 100 is 64 00.
  EXPECT_EQ(script->sent[0], (Bytes{0x80, 0x03, 0x0B, 0x02, 0x64, 0x00}));
  EXPECT_EQ(script->sent[1], (Bytes{0x80, 0x03, 0x93, 0x02, 0x64, 0x00}));
  link_close(link);
}

TEST(BrickCommands, BatteryDecodesReplyAndFallsBackToFill) {
  BrickConnection link;
  auto script = attach_recording(link);
  // The last two bytes hold the level, low byte first: 0x1E2C is 7724.
  script->replies.push_back({0x02, 0x0B, 0x00, 0x2C, 0x1E});
  EXPECT_EQ(brick_battery_level(link), 7724);
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x0B}));
  EXPECT_TRUE(status_ok(link.status));
  // No reply stored: the 0x01 fill reads 257 and the failure is in status.
  EXPECT_EQ(brick_battery_level(link), 257);
  EXPECT_TRUE(status_fatal(link.status));
  link_close(link);
}
