// The Bluetooth framing through the real stream transport: the test plays
// the brick on the other end of a socket pair and answers in pieces, late,
// out of step or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <chrono>
#include <thread>
#include <unistd.h>

#include "commands/brick_commands.h"
#include "driver/driver_codes.h"
#include "driver/stream_transport.h"
#include "driver/telegram_exchange.h"
#include "link/brick_connection.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Reads one framed telegram (length prefix included) from a blocking fd.
Bytes read_framed(int fd) {
  Bytes frame;
  uint8_t byte;
  while (frame.size() < 2 || frame.size() < 2u + (frame[0] | (frame[1] << 8))) {
    if (::read(fd, &byte, 1) != 1) break;
    frame.push_back(byte);
  }
  return frame;
}

struct StreamPair {
  int driver_fd = -1;
  int brick_fd = -1;
  StreamPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      driver_fd = fds[0];
      brick_fd = fds[1];
      ::fcntl(driver_fd, F_SETFL, O_NONBLOCK);
    }
  }
  ~StreamPair() {
    if (brick_fd >= 0) ::close(brick_fd);
  }
  void close_brick() {
    ::close(brick_fd);
    brick_fd = -1;
  }
};

// The brick's side: for each command, read it and answer with these pieces,
// written one by one with a pause between them, so the driver reads them apart.
struct Answer {
  std::vector<Bytes> pieces;
  bool close_after = false;
};

class StreamLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pair_.driver_fd, 0);
    link_init(link_);
    link_.device = new DriverDevice(std::make_unique<brickdrv::StreamTransport>(pair_.driver_fd), "BT::NXT::pair");
  }
  void TearDown() override {
    if (brick_.joinable()) brick_.join();
    link_close(link_);
  }

  void play_brick(std::vector<Answer> answers) {
    brick_ = std::thread([this, answers] {
      for (const Answer& answer : answers) {
        received_.push_back(read_framed(pair_.brick_fd));
        for (const Bytes& piece : answer.pieces) {
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
          if (::write(pair_.brick_fd, piece.data(), piece.size()) < 0) return;
        }
        if (answer.close_after) pair_.close_brick();
      }
    });
  }

  StreamPair pair_;
  BrickConnection link_;
  std::thread brick_;
  std::vector<Bytes> received_;
};

}  // namespace

TEST_F(StreamLinkTest, CommandsGoOutFramedAndASplitReplyIsReassembled) {
  play_brick({{{{0x05}, {0x00, 0x02}, {0x0B, 0x00}, {0x2C, 0x1E}}}});
  EXPECT_EQ(brick_battery_level(link_), 7724);
  EXPECT_TRUE(status_ok(link_.status));
  brick_.join();
  EXPECT_EQ(received_.at(0), (Bytes{0x02, 0x00, 0x00, 0x0B}));
}

TEST_F(StreamLinkTest, TwoRepliesInOneReadYieldTheOneThatEchoesTheCommand) {
  // A late answer to an earlier command and ours, in one piece.
  play_brick({{{{0x05, 0x00, 0x02, 0x07, 0x00, 0x99, 0x99, 0x05, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E}}}});
  EXPECT_EQ(brick_battery_level(link_), 7724);
  EXPECT_TRUE(status_ok(link_.status));
}

struct BrokenReply {
  const char* what;
  Answer answer;
  int32_t code;
};

void PrintTo(const BrokenReply& c, std::ostream* os) { *os << c.what; }

class StreamBrokenReplyTest : public StreamLinkTest, public ::testing::WithParamInterface<BrokenReply> {};

TEST_P(StreamBrokenReplyTest, IsACleanFailureAndTheBufferKeepsItsFill) {
  play_brick({GetParam().answer});
  EXPECT_EQ(brick_battery_level(link_), 257) << GetParam().what;  // the 0x01 fill: nothing stored
  EXPECT_EQ(link_.status.code, GetParam().code) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StreamBrokenReplyTest,
    ::testing::Values(
        BrokenReply{"a length prefix of 65", {{{0x41, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E}}}, brickdrv::kBadFrameLength},
        BrokenReply{"a length prefix of 65535", {{{0xFF, 0xFF, 0x02, 0x0B, 0x00}}}, brickdrv::kBadFrameLength},
        BrokenReply{"a length prefix of 0", {{{0x00, 0x00, 0x02, 0x0B, 0x00}}}, brickdrv::kBadFrameLength},
        BrokenReply{"the link closes mid-reply", {{{0x05, 0x00, 0x02, 0x0B}}, true}, brickdrv::kLinkClosed},
        BrokenReply{"the link closes before the reply", {{}, true}, brickdrv::kLinkClosed}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(StreamLinkTest, AfterAnOutOfStepFrameTheNextExchangeWorks) {
  // The bytes behind the bad prefix look like a frame of their own ("00 2C"
  // would claim 11264 bytes): they must be dropped, not read as the next reply.
  play_brick({{{{0x41, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E, 0x77}}},
              {{{0x05, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E}}}});
  EXPECT_EQ(brick_battery_level(link_), 257);
  EXPECT_EQ(link_.status.code, brickdrv::kBadFrameLength);
  EXPECT_EQ(brick_battery_level(link_), 7724);
  EXPECT_TRUE(status_ok(link_.status));
}

TEST_F(StreamLinkTest, AClosedLinkStaysClosed) {
  play_brick({{{}, true}});
  brick_battery_level(link_);
  ASSERT_EQ(link_.status.code, brickdrv::kLinkClosed);
  EXPECT_FALSE(link_is_open(link_));
  EXPECT_EQ(brick_keep_alive(link_), 0u);
  EXPECT_EQ(link_.status.code, brickdrv::kLinkClosed);
}

TEST(StreamTransport, ReceiveTimesOutAndNeverWritesPastCapacity) {
  StreamPair pair;
  brickdrv::StreamTransport transport(pair.driver_fd);
  uint8_t buffer[16];
  EXPECT_EQ(transport.receive(buffer, sizeof buffer, 30), brickdrv::kTimeout);

  // Two telegrams in one write come out one by one; one too big for the
  // caller's buffer is refused whole, and the guard behind it stays intact.
  const uint8_t two[] = {0x03, 0x00, 0x02, 0x0D, 0x00, 0x04, 0x00, 0x02, 0x0B, 0x00, 0x01};
  ASSERT_EQ(::write(pair.brick_fd, two, sizeof two), static_cast<ssize_t>(sizeof two));
  EXPECT_EQ(transport.receive(buffer, sizeof buffer, 1000), 3);
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x02, 0x0D, 0x00}));
  struct {
    uint8_t small[3];
    uint8_t guard[8];
  } out;
  std::memset(&out, 0xEE, sizeof out);
  EXPECT_EQ(transport.receive(out.small, sizeof out.small, 1000), brickdrv::kReplyTooLong);
  EXPECT_EQ(Bytes(out.guard, out.guard + 8), Bytes(8, 0xEE));
  EXPECT_EQ(Bytes(out.small, out.small + 3), Bytes(3, 0xEE));
  EXPECT_FALSE(transport.gone());

  pair.close_brick();
  EXPECT_EQ(transport.receive(buffer, sizeof buffer, 1000), brickdrv::kLinkClosed);
  EXPECT_TRUE(transport.gone());
  const uint8_t telegram[] = {0x80, 0x0D};
  EXPECT_EQ(transport.send(telegram, 2, 100), brickdrv::kLinkClosed);
}

// The discard before a request reads the stream only when something may be
// left there: after a time-out, and after an exchange in step whose read
// took bytes of another telegram too. Either way the next reply is the next
// request's own.
TEST(StreamTransport, LeftoversOfAnExchangeOutOfStepAreDroppedBeforeTheNext) {
  StreamPair pair;
  brickdrv::StreamTransport transport(pair.driver_fd);
  const uint8_t request[] = {0x00, 0x0B};
  const uint8_t late[] = {0x05, 0x00, 0x02, 0x0B, 0x00, 0x11, 0x11};
  const uint8_t ours[] = {0x05, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E};
  uint8_t buffer[wire::kMaxTelegram];

  ASSERT_EQ(transport.send(request, sizeof request, 1000), 0);
  EXPECT_EQ(transport.receive(buffer, sizeof buffer, 20), brickdrv::kTimeout);
  ASSERT_EQ(::write(pair.brick_fd, late, sizeof late), static_cast<ssize_t>(sizeof late));
  transport.discard_pending();
  ASSERT_EQ(transport.send(request, sizeof request, 1000), 0);
  ASSERT_EQ(::write(pair.brick_fd, ours, sizeof ours), static_cast<ssize_t>(sizeof ours));
  ASSERT_EQ(transport.receive(buffer, sizeof buffer, 1000), 5);
  EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(ours + 2, ours + 7));

  // Our reply and half of another one in one read: in step, yet the rest of
  // that other one is still to come and must go too.
  transport.in_step();
  transport.discard_pending();
  ASSERT_EQ(transport.send(request, sizeof request, 1000), 0);
  const uint8_t with_half[] = {0x05, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E, 0x05, 0x00, 0x02};
  ASSERT_EQ(::write(pair.brick_fd, with_half, sizeof with_half), static_cast<ssize_t>(sizeof with_half));
  ASSERT_EQ(transport.receive(buffer, sizeof buffer, 1000), 5);
  transport.in_step();
  ASSERT_EQ(::write(pair.brick_fd, late + 3, sizeof late - 3), static_cast<ssize_t>(sizeof late - 3));
  transport.discard_pending();
  ASSERT_EQ(transport.send(request, sizeof request, 1000), 0);
  ASSERT_EQ(::write(pair.brick_fd, ours, sizeof ours), static_cast<ssize_t>(sizeof ours));
  ASSERT_EQ(transport.receive(buffer, sizeof buffer, 1000), 5);
  EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(ours + 2, ours + 7));
}

// After a time-out the late reply can come only once the next request is
// out and answer it (the two look alike); the next request after that reads
// away what its predecessor's own reply left, so readings shift by one at
// most once.
TEST(StreamLateReply, ShiftsNoReadingAfterTheOneItAnswered) {
  StreamPair pair;
  ASSERT_GE(pair.driver_fd, 0);
  brickdrv::StreamTransport link(pair.driver_fd);
  auto framed = [](uint8_t tag) { return Bytes{10, 0, 0x02, 0x07, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, tag, 0x00}; };
  const uint8_t poll[] = {0x07, 0x00};
  brickdrv::ReplyTelegram reply;
  uint8_t buffer[64];
  ASSERT_EQ(link.send(poll, sizeof poll, 100), 0);
  read_framed(pair.brick_fd);
  EXPECT_EQ(link.receive(buffer, sizeof buffer, 10), brickdrv::kTimeout);  // A's reply is late
  // B goes out; A's reply comes, then B's own a little later, after the
  // driver has taken A's for B's.
  std::thread brick([&] {
    read_framed(pair.brick_fd);
    for (uint8_t tag : {0xA1, 0xB2}) {
      const Bytes frame = framed(tag);
      ASSERT_EQ(::write(pair.brick_fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
  ASSERT_EQ(brickdrv::exchange_telegram(link, 0x00, poll, 2, true, reply), 0);
  brick.join();
  std::thread answer([&] {
    read_framed(pair.brick_fd);
    const Bytes frame = framed(0xC3);
    ASSERT_EQ(::write(pair.brick_fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  });
  ASSERT_EQ(brickdrv::exchange_telegram(link, 0x00, poll, 2, true, reply), 0);
  answer.join();
  EXPECT_EQ(reply.bytes[8], 0xC3) << "command answered with reading tag " << std::hex << int(reply.bytes[8]);
}
