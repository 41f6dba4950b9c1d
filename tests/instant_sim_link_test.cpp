// The in-process brick without a link model keeps its replies in a few
// buffers of the link's own: they come in the order sent, one left unread
// is gone at the next exchange, and a caller that never reads finds the
// newest ones.
#include <gtest/gtest.h>

#include "driver/driver_codes.h"
#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"
#include "sim_medium/sim_transport.h"

namespace {

class InstantSimLink : public ::testing::Test {
 protected:
  InstantSimLink() {
    sim::sim_init(brick_, sim::SimConfig{});
    link_ = sim_medium::make_sim_transport(brick_);
  }
  ~InstantSimLink() override {
    link_.reset();
    sim::sim_release(brick_);
  }
  void send(uint8_t type, uint8_t opcode) {
    const uint8_t telegram[] = {type, opcode};
    ASSERT_EQ(link_->send(telegram, sizeof telegram, 1000), 0);
  }
  // The opcode of the next reply, or the receive's failure code.
  int next_opcode() {
    uint8_t reply[wire::kMaxTelegram];
    const int got = link_->receive(reply, sizeof reply, 1000);
    return got < 0 ? got : reply[1];
  }

  sim::SimBrick brick_;
  std::unique_ptr<brickdrv::Transport> link_;
};

TEST_F(InstantSimLink, RepliesComeInOrderAndOnlyForCommandsThatAskOne) {
  send(wire::kDirectReply, wire::kGetBatteryLevel);
  send(wire::kDirectNoReply, wire::kKeepAlive);
  send(wire::kDirectReply, wire::kKeepAlive);
  EXPECT_EQ(next_opcode(), wire::kGetBatteryLevel);
  EXPECT_EQ(next_opcode(), wire::kKeepAlive);
  EXPECT_EQ(next_opcode(), brickdrv::kTimeout);
}

TEST_F(InstantSimLink, AnUnreadReplyIsDroppedAtTheNextExchange) {
  send(wire::kDirectReply, wire::kGetBatteryLevel);
  EXPECT_EQ(link_->discard_pending(), 0);
  EXPECT_EQ(next_opcode(), brickdrv::kTimeout);
  send(wire::kDirectReply, wire::kKeepAlive);
  EXPECT_EQ(next_opcode(), wire::kKeepAlive);
}

TEST_F(InstantSimLink, ACallerThatNeverReadsFindsTheNewestReplies) {
  send(wire::kDirectReply, wire::kGetBatteryLevel);
  for (int i = 0; i < 4; ++i) send(wire::kDirectReply, wire::kKeepAlive);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(next_opcode(), wire::kKeepAlive) << i;
  EXPECT_EQ(next_opcode(), brickdrv::kTimeout);
}

TEST_F(InstantSimLink, AReplyTooLongForTheBufferIsRefused) {
  send(wire::kDirectReply, wire::kGetBatteryLevel);
  uint8_t small[4];
  EXPECT_EQ(link_->receive(small, sizeof small, 1000), brickdrv::kReplyTooLong);
}

}  // namespace
