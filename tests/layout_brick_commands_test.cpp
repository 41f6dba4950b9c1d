// Byte-exact telegrams of the brick-wide commands, as the driver hands them
// to its transport (type byte first).
#include <gtest/gtest.h>

#include <string>

#include "commands/brick_commands.h"
#include "support/sim_link.h"

using testing_support::RecordedLink;
using testing_support::RecordedLinkTest;
using testing_support::SimLinkTest;
using Bytes = std::vector<uint8_t>;

namespace {

// The 20-byte name field a name of the given length must become: its first
// 19 characters at most, then zero bytes to the end.
Bytes expected_name_field(const std::string& name) {
  Bytes field(20, 0x00);
  for (std::size_t i = 0; i < name.size() && i < 19; ++i) field[i] = static_cast<uint8_t>(name[i]);
  return field;
}

std::string name_of_length(std::size_t n) {
  std::string name;
  for (std::size_t i = 0; i < n; ++i) name += static_cast<char>('a' + i % 26);
  return name;
}

}  // namespace

class NameFieldTest : public ::testing::TestWithParam<std::size_t>, public RecordedLink {};

TEST_P(NameFieldTest, ProgramAndSoundNamesFillTheTwentyByteFieldAndNeverMore) {
  const std::string name = name_of_length(GetParam());

  brick_start_program(link, name);
  brick_play_sound_file(link, name, 2);  // the loop byte goes out unchanged
  ASSERT_EQ(script->sent.size(), 2u);

  Bytes program = {0x80, 0x00};
  Bytes field = expected_name_field(name);
  program.insert(program.end(), field.begin(), field.end());
  EXPECT_EQ(script->sent[0], program);  // 21 command bytes after the type byte

  Bytes sound = {0x80, 0x02, 0x02};
  sound.insert(sound.end(), field.begin(), field.end());
  EXPECT_EQ(script->sent[1], sound);    // 22 command bytes after the type byte
}

INSTANTIATE_TEST_SUITE_P(Lengths, NameFieldTest, ::testing::Values(0u, 5u, 19u, 20u, 40u),
                         [](const auto& info) { return "Chars" + std::to_string(info.param); });

using BrickCommandLayout = RecordedLinkTest;

TEST_F(BrickCommandLayout, FiveCharacterSoundFileInALoop) {
  brick_play_sound_file(link, "Hello", 1);
  Bytes expected = {0x80, 0x02, 0x01, 'H', 'e', 'l', 'l', 'o', 0x00};
  expected.resize(1 + 22, 0x00);  // fourteen further zero bytes fill the name field
  EXPECT_EQ(script->sent.at(0), expected);
}

TEST_F(BrickCommandLayout, OpcodeOnlyCommandsAreOneByteWithoutReply) {
  brick_stop_program(link);
  brick_stop_sound(link);
  brick_keep_alive(link);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x80, 0x01}, {0x80, 0x0C}, {0x80, 0x0D}}));
  EXPECT_TRUE(status_ok(link.status));
}

TEST_F(BrickCommandLayout, ToneFieldsAreLittleEndianWithoutReply) {
  brick_play_tone(link, 523, 100);
  brick_play_tone(link, 659, 100);
  brick_play_tone(link, 65535, 0);
  brick_play_tone(link, 256, 1);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x80, 0x03, 0x0B, 0x02, 0x64, 0x00},
                                              {0x80, 0x03, 0x93, 0x02, 0x64, 0x00},
                                              {0x80, 0x03, 0xFF, 0xFF, 0x00, 0x00},
                                              {0x80, 0x03, 0x00, 0x01, 0x01, 0x00}}));
}

TEST_F(BrickCommandLayout, BatteryReadsBothBytesUnsigned) {
  script->replies.push_back({0x02, 0x0B, 0x00, 0xFF, 0xFF});
  EXPECT_EQ(brick_battery_level(link), 65535);
  // The brick's status byte is not looked at.
  script->replies.push_back({0x02, 0x0B, 0xBD, 0x2C, 0x1E});
  EXPECT_EQ(brick_battery_level(link), 7724);
}

TEST_F(BrickCommandLayout, BatteryOnAConnectionWithoutDeviceReadsTheFill) {
  BrickConnection bare;
  link_init(bare);
  EXPECT_EQ(brick_battery_level(bare), 257);
  EXPECT_TRUE(status_fatal(bare.status));
  EXPECT_EQ(bare.device, nullptr);
}

using SimBrickCommandLayout = SimLinkTest;

TEST_F(SimBrickCommandLayout, SimulatedBrickAnswersBatteryNearItsNominalLevel) {
  const int millivolts = brick_battery_level(link);
  EXPECT_GT(millivolts, 7000);
  EXPECT_LT(millivolts, 9000);
  EXPECT_EQ(script->sent.at(0), (Bytes{0x00, 0x0B}));
}

TEST_F(SimBrickCommandLayout, RawCommandPassesThroughBothWays) {
  // KEEPALIVE with a reply: echo, status, then the sleep limit (600000 ms).
  const uint8_t keep_alive[] = {0x0D};
  uint8_t reply[10];
  std::memset(reply, 0xEE, sizeof reply);
  EXPECT_EQ(brick_send_raw(link, 1, keep_alive, 1, reply, 6), 6u);
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x0D}));
  EXPECT_EQ(Bytes(reply, reply + 10), (Bytes{0x0D, 0x00, 0xC0, 0x27, 0x09, 0x00, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_TRUE(status_ok(link.status));

  // Without a reply the caller's bytes go out unchanged and nothing comes back.
  const uint8_t reset[] = {0x0A, 0x02, 0x01};
  EXPECT_EQ(brick_send_raw(link, 0, reset, 3, nullptr, 0), 3u);
  EXPECT_EQ(script->sent.back(), (Bytes{0x80, 0x0A, 0x02, 0x01}));
  EXPECT_TRUE(script->replies.empty());
}

TEST_F(BrickCommandLayout, BatteryDecodesReplyAndFallsBackToFill) {
  script->replies.push_back({0x02, 0x0B, 0x00, 0x2C, 0x1E});
  EXPECT_EQ(brick_battery_level(link), 7724);
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x0B}));
  EXPECT_TRUE(status_ok(link.status));
  // No reply stored: the 0x01 fill reads 257 and the failure is in status.
  EXPECT_EQ(brick_battery_level(link), 257);
  EXPECT_TRUE(status_fatal(link.status));
}
