// Byte-exact telegrams of the checked brick commands, the mailboxes, the
// running program's name, the sleep time limit and the device info fields.
#include <gtest/gtest.h>

#include <string>

#include "commands/brick_commands.h"
#include "commands/brick_messages.h"
#include "link/brick_info.h"
#include "support/recording_transport.h"

using testing_support::attach_recording;
using Bytes = std::vector<uint8_t>;

namespace {

// A shorter list gains zero bytes up to length and a longer one would be cut, so length is that of
// the whole telegram, type byte included.
Bytes padded(Bytes bytes, std::size_t length) {
  bytes.resize(length, 0x00);
  return bytes;
}

// A connection whose transport is the recording script: sent collects what the commands write, and
// replies holds the answers a test queues beforehand. The link must stay declared before the
// script, because members are built in that order and attach_recording needs a finished link.
struct Recorded {
  BrickConnection link;
  std::shared_ptr<testing_support::TransportScript> script = attach_recording(link);
  // The destructor body runs before the members go, so the link is closed while the script is
  // still held.
  ~Recorded() { link_close(link); }
};

}  // namespace

TEST(ProgramMessageLayout, MessageWriteCountsTheZeroByteAndPassesTheStatusOn) {
  Recorded r;
  r.script->replies.push_back({0x02, 0x09, 0x00});
  EXPECT_EQ(brick_message_write(r.link, 2, "hi"), 0);
  // A status from the brick comes back as a positive number, here 236, which keeps it apart from
  // the driver's negative codes.
  r.script->replies.push_back({0x02, 0x09, 0xEC});
  EXPECT_EQ(brick_message_write(r.link, 9, ""), 0xEC);
  // The size byte counts the closing zero: "hi" gives 3, and an empty text still sends size 1 and
  // its zero.
  EXPECT_EQ(r.script->sent, (std::vector<Bytes>{{0x00, 0x09, 0x02, 0x03, 'h', 'i', 0x00}, {0x00, 0x09, 0x09, 0x01, 0x00}}));

  // The longest text: type, opcode, box, size 59, 58 bytes, zero (63 bytes).
  const std::string longest(58, 'x');
  r.script->replies.push_back({0x02, 0x09, 0x00});
  EXPECT_EQ(brick_message_write(r.link, 0, longest), 0);
  Bytes expected = {0x00, 0x09, 0x00, 59};
  expected.insert(expected.end(), longest.begin(), longest.end());
  expected.push_back(0x00);
  EXPECT_EQ(r.script->sent.back(), expected);
  EXPECT_EQ(expected.size(), 63u);
}

TEST(ProgramMessageLayout, OutOfRangeArgumentsSendNothing) {
  Recorded r;
  std::string text = "kept";
  EXPECT_EQ(brick_message_write(r.link, 10, "x"), brickdrv::kBadArgument);
  EXPECT_EQ(brick_message_write(r.link, -1, "x"), brickdrv::kBadArgument);
  // With its zero byte this text would need size 60, one more than the largest that goes out.
  EXPECT_EQ(brick_message_write(r.link, 0, std::string(59, 'x')), brickdrv::kBadArgument);
  // The two boxes have different ranges: remote 19 is accepted in the read test below, while a
  // local box must stay under 10.
  EXPECT_EQ(brick_message_read(r.link, 20, 0, true, text), brickdrv::kBadArgument);
  EXPECT_EQ(brick_message_read(r.link, 10, 10, true, text), brickdrv::kBadArgument);
  EXPECT_STREQ(r.link.status.file_name, "brick_message_read");
  EXPECT_TRUE(r.script->sent.empty());
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(status_fatal(r.link.status));
}

TEST(ProgramMessageLayout, MessageReadAsksRemoteAndLocalBoxAndDecodesTheText) {
  Recorded r;
  std::string text;
  // The reply holds type, opcode, status, local box and size, then a 59-byte text field, 64 bytes
  // in all. Size 4 covers "abc" and its zero, which is left out of the text.
  r.script->replies.push_back(padded({0x02, 0x13, 0x00, 0x02, 0x04, 'a', 'b', 'c', 0x00}, 64));
  EXPECT_EQ(brick_message_read(r.link, 12, 2, true, text), 0);
  EXPECT_EQ(text, "abc");
  // An empty queue leaves the text alone.
  r.script->replies.push_back(padded({0x02, 0x13, 0x40, 0x00}, 64));
  EXPECT_EQ(brick_message_read(r.link, 19, 9, false, text), 0x40);
  EXPECT_EQ(text, "abc");
  // After the opcode come the remote box, the local box and the remove flag. In the second
  // telegram 0x13 stands twice, first as the opcode and then as remote box 19.
  EXPECT_EQ(r.script->sent, (std::vector<Bytes>{{0x00, 0x13, 0x0C, 0x02, 0x01}, {0x00, 0x13, 0x13, 0x09, 0x00}}));

  // A size beyond the field is cut to the field; a message without a final
  // zero keeps all its bytes.
  Bytes full = {0x02, 0x13, 0x00, 0x00, 0xFF};
  // These 59 bytes fill the field exactly, so the size 0xFF (255) points well past the end of the
  // reply.
  for (int i = 0; i < 59; ++i) full.push_back(static_cast<uint8_t>('A' + i % 26));
  r.script->replies.push_back(full);
  EXPECT_EQ(brick_message_read(r.link, 10, 0, true, text), 0);
  EXPECT_EQ(text.size(), 59u);
  // A reply that never came is the driver's failure, not a status.
  EXPECT_LT(brick_message_read(r.link, 10, 0, true, text), 0);
}

TEST(ProgramMessageLayout, ProgramNameAndSleepLimit) {
  Recorded r;
  std::string name = "before";
  // Three leading bytes and a 20-byte name field make 23; the name ends at the first zero.
  r.script->replies.push_back(padded({0x02, 0x11, 0x00, 'E', 'c', 'h', 'o', '.', 'r', 'x', 'e'}, 23));
  EXPECT_EQ(brick_current_program_name(r.link, name), 0);
  EXPECT_EQ(name, "Echo.rxe");
  r.script->replies.push_back(padded({0x02, 0x11, 0xEC}, 23));
  EXPECT_EQ(brick_current_program_name(r.link, name), 0xEC);
  // The error status leaves the earlier name in place.
  EXPECT_EQ(name, "Echo.rxe");

  uint32_t limit = 0;
  // The limit is little-endian: C0 27 09 00 reads 0x000927C0, which is 600000 ms.
  r.script->replies.push_back({0x02, 0x0D, 0x00, 0xC0, 0x27, 0x09, 0x00});
  EXPECT_EQ(brick_sleep_time_limit(r.link, limit), 0);
  EXPECT_EQ(limit, 600000u);
  EXPECT_EQ(r.script->sent, (std::vector<Bytes>{{0x00, 0x11}, {0x00, 0x11}, {0x00, 0x0D}}));
}

TEST(ProgramMessageLayout, CheckedCommandsAskForAReplyWithTheConsoleBytes) {
  Recorded r;
  for (uint8_t status : {0x00, 0xBD, 0xEC, 0x00}) r.script->replies.push_back({0x02, 0x00, status});
  // The echoes are set before the first call, so that each reply carries the opcode of the command
  // that will take it.
  r.script->replies[1][1] = 0x01;
  r.script->replies[2][1] = 0x02;
  r.script->replies[3][1] = 0x03;
  EXPECT_EQ(brick_start_program_checked(r.link, "Demo.rxe"), 0);
  EXPECT_EQ(brick_stop_program_checked(r.link), 0xBD);
  EXPECT_EQ(brick_play_sound_file_checked(r.link, "a.rso", true), 0xEC);
  EXPECT_EQ(brick_play_tone_checked(r.link, 440, 200), 0);
  ASSERT_EQ(r.script->sent.size(), 4u);
  // The checked forms send type 0x00, which asks for a reply, where the unchecked ones send 0x80;
  // the name field is still 20 bytes.
  EXPECT_EQ(r.script->sent[0], padded({0x00, 0x00, 'D', 'e', 'm', 'o', '.', 'r', 'x', 'e'}, 22));
  EXPECT_EQ(r.script->sent[1], (Bytes{0x00, 0x01}));
  EXPECT_EQ(r.script->sent[2], padded({0x00, 0x02, 0x01, 'a', '.', 'r', 's', 'o'}, 23));
  // 440 is 0x01B8 and goes out as B8 01; 200 goes out as C8 00.
  EXPECT_EQ(r.script->sent[3], (Bytes{0x00, 0x03, 0xB8, 0x01, 0xC8, 0x00}));
  // No reply at all: a negative code.
  EXPECT_LT(brick_stop_program_checked(r.link), 0);
}

TEST(ProgramMessageLayout, DeviceInfoFields) {
  Recorded r;
  Bytes reply = {0x02, 0x9B, 0x00};
  // With no zero inside the field, the name's length has to come from the field's width.
  const std::string name = "FifteenCharsXYZ";  // all 15 bytes are characters
  reply.insert(reply.end(), name.begin(), name.end());
  reply.insert(reply.end(), {0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C, 0x00});  // address and the spare byte
  // Four different bytes, so a wrong byte order would show in the value.
  reply.insert(reply.end(), {0x78, 0x56, 0x34, 0x12});                    // signal strength
  reply.insert(reply.end(), {0x00, 0xF0, 0x01, 0x00});                    // 126976 bytes free
  r.script->replies.push_back(reply);
  BrickDeviceInfo info;
  ASSERT_TRUE(brick_device_info(r.link, info));
  EXPECT_EQ(r.script->sent.back(), (Bytes{0x01, 0x9B}));
  EXPECT_EQ(info.name, name);
  EXPECT_EQ(Bytes(info.bluetooth_address, info.bluetooth_address + 6), (Bytes{0x00, 0x16, 0x53, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(info.signal_strength, 0x12345678u);
  EXPECT_EQ(info.free_flash, 126976u);
  // A failed call leaves the record as it was.
  EXPECT_FALSE(brick_device_info(r.link, info));
  EXPECT_EQ(info.name, name);
}
