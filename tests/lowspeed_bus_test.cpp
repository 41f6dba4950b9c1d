/*
 * Checks the low-speed commands against a recorded link, then a simulated brick's low-speed bus on
 * its own. In the recorded tests script->sent collects the telegrams a command puts out, and
 * script->replies must be filled, in order, before the call that uses them. The SimLowSpeed tests
 * bypass the commands and pass raw telegrams to the brick, so both sides are held to the same byte
 * layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "commands/lowspeed_bus.h"
#include "commands/sensor_input.h"
#include "sim/lowspeed.h"
#include "support/lowspeed_script.h"

using namespace testing_support;

namespace {

using LowSpeedWrite = RecordedLinkTest;

TEST_F(LowSpeedWrite, PutsTransmitLengthBeforeReceiveLengthAndAsksAReply) {
  const uint8_t data[16] = {0x02, 0x42, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // The call gives the receive length first and the telegram carries the transmit length first:
  // receive 1, transmit 2 goes out as 0x02, 0x01.
  lowspeed_write(link, 0, data, 1, 2);
  lowspeed_write_only(link, 3, data, 3);
  lowspeed_write(link, 1, data, 16, 16);  // the published limits themselves
  ASSERT_EQ(script->sent.size(), 3u);
  EXPECT_EQ(script->sent[0], (Bytes{0x00, 0x0F, 0x00, 0x02, 0x01, 0x02, 0x42}));
  EXPECT_EQ(script->sent[1], (Bytes{0x00, 0x0F, 0x03, 0x03, 0x00, 0x02, 0x42, 0x03}));
  // One type byte, then opcode, port and the two lengths, so the data starts at index 5.
  EXPECT_EQ(script->sent[2].size(), 1u + 4 + 16);
  EXPECT_TRUE(std::equal(data, data + 16, script->sent[2].begin() + 5));
}

TEST_F(LowSpeedWrite, LengthsOutsideThePublishedFormatAreNotSent) {
  // Seventeen bytes, so the transmit length of 17 below still lies within the array.
  const uint8_t data[17] = {0x02, 0x42};
  const int bad[][2] = {{1, 17}, {17, 2}, {-1, 2}, {1, -1}};  // receive, transmit
  for (const auto& lengths : bad) {
    // Starts each round clean, so the refusal seen belongs to this call and not to the one before.
    link.status = DriverStatus{};
    EXPECT_EQ(lowspeed_write(link, 0, data, lengths[0], lengths[1]), 0u);
    EXPECT_EQ(link.status.code, brickdrv::kBadArgument);
    // The command's own refusal names the command, not a place in the driver.
    EXPECT_STREQ(link.status.file_name, "lowspeed_write");
    EXPECT_EQ(link.status.line, 0);
  }
  EXPECT_EQ(lowspeed_write(link, 0, nullptr, 0, 2), 0u);
  // Covers all five refused calls: nothing may reach the link before the arguments are checked.
  EXPECT_TRUE(script->sent.empty());
}

using LowSpeedStatusAndRead = RecordedLinkTest;

TEST_F(LowSpeedStatusAndRead, DecodeTheirRepliesAndKeepTheFillWhenNothingCame) {
  script->replies.push_back(ls_status_reply(5));
  EXPECT_EQ(lowspeed_bytes_ready(link, 2), 5);
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x0E, 0x02}));
  // A transport that stores no reply: bytes ready reads the 0x01 fill.
  EXPECT_EQ(lowspeed_bytes_ready(link, 2), 1);
  // The 1 above looks like a real count; only the status tells a missing reply from one waiting
  // byte.
  EXPECT_TRUE(status_fatal(link.status));

  script->replies.push_back(ls_read_reply(2, {0xAB, 0xCD}));
  const LowSpeedReply& reply = lowspeed_read(link, 1);
  EXPECT_EQ(&reply, &lowspeed_reply_buffer);
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x10, 0x01}));
  // The buffer sits one place lower than the telegram: the count is at 2 and the data starts at 3,
  // against 3 and 4 in the simulated brick's read reply below.
  EXPECT_EQ(reply[2], 2);
  EXPECT_EQ(reply[3], 0xAB);
  EXPECT_EQ(reply[4], 0xCD);
  // A read whose reply never came leaves the shared buffer as it was.
  LowSpeedReply before;
  // A copy is needed because reply refers to the shared buffer itself and would change along with
  // it.
  std::memcpy(before, lowspeed_reply_buffer, sizeof before);
  lowspeed_read(link, 1);
  EXPECT_EQ(std::memcmp(before, lowspeed_reply_buffer, sizeof before), 0);
}

using LowSpeedDrain = RecordedLinkTest;

TEST_F(LowSpeedDrain, ReadsUntilNothingIsWaitingAndAlwaysReadsOnce) {
  script->replies.push_back(ls_read_reply(0, {}));
  script->replies.push_back(ls_status_reply(0));
  lowspeed_drain(link, 0);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x00, 0x10, 0x00}, {0x00, 0x0E, 0x00}}));

  // The status reply of 2 causes a second read and the 0 ends the loop, which makes two reads and
  // two status queries.
  script->sent.clear();
  script->replies.push_back(ls_read_reply(2, {1, 2}));
  script->replies.push_back(ls_status_reply(2));
  script->replies.push_back(ls_read_reply(2, {3, 4}));
  script->replies.push_back(ls_status_reply(0));
  lowspeed_drain(link, 0);
  EXPECT_EQ(sent_with_opcode(*script, 0x10).size(), 2u);
  EXPECT_EQ(sent_with_opcode(*script, 0x0E).size(), 2u);
  // On a link that answers nothing the drain ends too.
  script->sent.clear();
  lowspeed_drain(link, 0);
  // An unanswered status query reads as 1 byte ready, so the count alone would keep the loop
  // going; one read and one query show that it stops.
  EXPECT_EQ(script->sent.size(), 2u);
}

// The simulated brick's low-speed bus, telegram by telegram.
class SimLowSpeed : public testing::Test {
 protected:
  void SetUp() override { sim::sim_init(brick, sim::SimConfig{}); }
  void TearDown() override { sim::sim_release(brick); }

  Bytes send(Bytes telegram) { return sim::sim_handle(brick, telegram.data(), telegram.size()); }
  // Byte 2 of a reply is its status; at() throws on a shorter reply instead of reading past its
  // end.
  uint8_t status_of(Bytes telegram) { return send(std::move(telegram)).at(2); }
  // Polls the brick's own clock until half a millisecond past the transaction time, so the pending
  // state is over on return.
  void wait_out_transaction() {
    const double until = sim::sim_now_ms(brick) + sim::kTransactionMs + 0.5;
    while (sim::sim_now_ms(brick) < until) {
    }
  }
  sim::SimBrick brick;
};

TEST_F(SimLowSpeed, PortNotSetForLowSpeedAnswersChannelNotConfigured) {
  send({0x80, 0x05, 0x00, 0x01, 0x20});  // a touch sensor
  EXPECT_EQ(status_of({0x00, 0x0F, 0x00, 0x02, 0x01, 0x02, 0x42}), 0xE0);
  EXPECT_EQ(send({0x00, 0x0E, 0x00}), (Bytes{0x02, 0x0E, 0xE0, 0x00}));
  EXPECT_EQ(status_of({0x00, 0x10, 0x00}), 0xE0);
}

TEST_F(SimLowSpeed, WriteAskingBytesIsPendingForAWhileThenReadsThemPaddedTo16) {
  brick.world.sonar_cm = 120;
  send({0x80, 0x05, 0x01, 0x0B, 0x00});
  EXPECT_EQ(status_of({0x00, 0x0F, 0x01, 0x02, 0x01, 0x02, 0x42}), 0x00);
  EXPECT_EQ(send({0x00, 0x0E, 0x01}), (Bytes{0x02, 0x0E, 0x20, 0x00}));
  // A second write while the bus is busy is refused and changes nothing.
  EXPECT_EQ(status_of({0x00, 0x0F, 0x01, 0x02, 0x08, 0x02, 0x00}), 0xE0);
  wait_out_transaction();
  EXPECT_EQ(send({0x00, 0x0E, 0x01}), (Bytes{0x02, 0x0E, 0x00, 0x01}));
  // Three header bytes, the count and 16 data bytes; the status at index 2 and the padding after
  // the one distance byte stay 0.
  Bytes expected_read(3 + 17, 0);
  expected_read[0] = 0x02;
  expected_read[1] = 0x10;
  expected_read[3] = 1;
  expected_read[4] = 120;
  EXPECT_EQ(send({0x00, 0x10, 0x01}), expected_read);
  EXPECT_EQ(send({0x00, 0x0E, 0x01}), (Bytes{0x02, 0x0E, 0x00, 0x00}));  // fetched
  // A write that asks nothing back is done at once.
  EXPECT_EQ(status_of({0x00, 0x0F, 0x01, 0x03, 0x00, 0x02, 0x41, 0x02}), 0x00);
  EXPECT_EQ(send({0x00, 0x0E, 0x01}), (Bytes{0x02, 0x0E, 0x00, 0x00}));
}

TEST_F(SimLowSpeed, NobodyAtTheAddressIsABusErrorAndBadSizesAreRefused) {
  std::string error;
  ASSERT_TRUE(sim::world_parse("port3=none", brick.world, error));
  send({0x80, 0x05, 0x02, 0x0B, 0x00});
  send({0x80, 0x05, 0x00, 0x0B, 0x00});
  // The write itself is accepted; the missing device shows only in the status and read that
  // follow.
  EXPECT_EQ(status_of({0x00, 0x0F, 0x02, 0x02, 0x01, 0x02, 0x42}), 0x00);
  EXPECT_EQ(status_of({0x00, 0x0E, 0x02}), 0xDD);
  EXPECT_EQ(status_of({0x00, 0x10, 0x02}), 0xDD);
  EXPECT_EQ(status_of({0x00, 0x0F, 0x00, 0x02, 0x01, 0x04, 0x42}), 0x00);  // wrong address
  EXPECT_EQ(status_of({0x00, 0x0E, 0x00}), 0xDD);
  EXPECT_EQ(status_of({0x00, 0x0F, 0x00, 0x02, 0x11, 0x02, 0x42}), 0xED);  // 17 bytes back
  EXPECT_EQ(status_of({0x00, 0x0F, 0x00, 0x05, 0x00, 0x02, 0x42}), 0xBF);  // fewer bytes than said
}

}  // namespace
