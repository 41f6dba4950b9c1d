// The simulated brick's mailboxes and the program that echoes them.
#include <gtest/gtest.h>

#include <string>

#include "commands/brick_commands.h"
#include "commands/brick_messages.h"
#include "support/sim_link.h"

using testing_support::SimLink;

namespace {

std::string read(SimLink& s, int remote, bool remove = true, int* result = nullptr) {
  std::string text = "<none>";
  const int r = brick_message_read(s.link, remote, 0, remove, text);
  if (result) *result = r;
  return text;
}

}  // namespace

TEST(SimMailboxes, WithoutAProgramBothCommandsAnswerNoActiveProgram) {
  SimLink s;
  std::string text;
  EXPECT_EQ(brick_message_write(s.link, 0, "x"), 0xEC);
  EXPECT_EQ(brick_message_read(s.link, 10, 0, true, text), 0xEC);
  std::string name;
  EXPECT_EQ(brick_current_program_name(s.link, name), 0xEC);
  EXPECT_EQ(brick_stop_program_checked(s.link), 0xEC);
  EXPECT_EQ(brick_start_program_checked(s.link, "Missing.rxe"), 0xBD);
}

TEST(SimMailboxes, EchoAnswersInTheSameBoxAndOtherProgramsKeepTheirMail) {
  SimLink s;
  ASSERT_EQ(brick_start_program_checked(s.link, "Echo.rxe"), 0);
  std::string name;
  EXPECT_EQ(brick_current_program_name(s.link, name), 0);
  EXPECT_EQ(name, "Echo.rxe");
  int result = 0;
  // With a program running, an empty box answers 0x40, not the 0xEC given when no program is
  // active.
  EXPECT_EQ(read(s, 13, true, &result), "<none>");
  EXPECT_EQ(result, 0x40);

  // What is written to box 3 comes back in box 13, ten higher.
  EXPECT_EQ(brick_message_write(s.link, 3, "ping"), 0);
  EXPECT_EQ(read(s, 12, true, &result), "<none>");  // another box stays empty
  EXPECT_EQ(read(s, 13, false), "ping");            // kept ...
  EXPECT_EQ(read(s, 13, true), "ping");             // ... then taken
  EXPECT_EQ(read(s, 13, true, &result), "<none>");
  EXPECT_EQ(result, 0x40);

  // Demo.rxe reads nothing: the message stays in its incoming box.
  ASSERT_EQ(brick_start_program_checked(s.link, "Demo.rxe"), 0);
  EXPECT_EQ(brick_message_write(s.link, 0, "hello"), 0);
  EXPECT_EQ(read(s, 10, true, &result), "<none>");
  EXPECT_EQ(read(s, 0), "hello");

  // Stopping empties the queues.
  EXPECT_EQ(brick_message_write(s.link, 0, "left"), 0);
  ASSERT_EQ(brick_stop_program_checked(s.link), 0);
  // A program must run again before the read: without one the answer would be 0xEC and say nothing
  // about the queue.
  ASSERT_EQ(brick_start_program_checked(s.link, "Demo.rxe"), 0);
  EXPECT_EQ(read(s, 0, true, &result), "<none>");
  EXPECT_EQ(result, 0x40);
}

TEST(SimMailboxes, AFullQueueDropsItsOldestMessage) {
  SimLink s;
  ASSERT_EQ(brick_start_program_checked(s.link, "Echo.rxe"), 0);
  // All seven writes succeed although only five messages are kept, so m1 and m2 are gone and m3 to
  // m7 come out in order.
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(brick_message_write(s.link, 0, "m" + std::to_string(i)), 0);
  for (int i = 3; i <= 7; ++i) EXPECT_EQ(read(s, 10), "m" + std::to_string(i));
  EXPECT_EQ(read(s, 10), "<none>");
}

TEST(SimMailboxes, MalformedRequestsAreRefusedWithTheirStatus) {
  SimLink s;
  ASSERT_EQ(brick_start_program_checked(s.link, "Echo.rxe"), 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> command;  // from the opcode on
    uint8_t status;
  };
  // A write is 0x09, box, size, text; a read is 0x13, remote box, local box, remove flag. Box 10
  // is refused for a write and as a local box, yet it is a valid remote box to read.
  const Case cases[] = {
      {"write to inbox 10", {0x09, 10, 2, 'a', 0}, 0xEE},
      {"write of size 0", {0x09, 0, 0}, 0xED},
      {"write of size 60", {0x09, 0, 60, 'a', 0}, 0xED},
      {"size beyond the data", {0x09, 0, 5, 'a', 0}, 0xED},
      {"write without a size", {0x09, 0}, 0xBF},
      {"read of remote box 20", {0x13, 20, 0, 1}, 0xEE},
      {"read for local box 10", {0x13, 10, 10, 1}, 0xEE},
      {"read cut short", {0x13, 10}, 0xBF},
  };
  for (const Case& c : cases) {
    uint8_t reply[64] = {};
    // The command is given without its type byte and the reply comes back without one too, so the
    // status is byte 1 here, not byte 2.
    brick_send_raw(s.link, 1, c.command.data(), static_cast<uint32_t>(c.command.size()), reply,
                   c.command[0] == 0x13 ? 63 : 2);
    EXPECT_EQ(reply[1], c.status) << c.what;
  }
}
