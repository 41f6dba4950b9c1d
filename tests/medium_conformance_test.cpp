// One set of cases for every medium a brick is reached by: the in-process
// simulated brick, a socket pair, a pseudo-terminal, TCP on loopback and USB
// (libusb scripted). On each, a simulated brick answers at the far end, and
// the medium's peer bends how its replies come: late, split, cut off. A case
// a medium cannot carry (a packet medium has no split telegrams) is skipped
// with the reason.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver/driver_codes.h"
#include "driver/stream_transport.h"
#include "driver/telegram_exchange.h"
#include "driver/usb_transport.h"
#include "protocol/length_framing.h"
#include "sim/sim_brick.h"
#include "sim_medium/sim_transport.h"
#include "support/scripted_stream.h"
#include "support/scripted_usb.h"

namespace {

using Bytes = std::vector<uint8_t>;

// How the brick's next reply comes.
struct Answer {
  int late = 0;               // replies to another command (KEEP ALIVE) that come first
  std::size_t split_at = 0;   // the framed reply goes out in two pieces, cut here (0: whole)
  std::size_t end_after = 0;  // the peer hangs up after this many bytes of the framed reply
};

const Bytes kLateReply = {0x02, 0x0D, 0x00, 0x10, 0x27, 0x00, 0x00};

// A medium with a simulated brick at its far end.
class Peer {
 public:
  virtual ~Peer() { sim::sim_release(brick_); }
  virtual brickdrv::Transport& transport() = 0;
  // Arranges the next reply; false when this medium cannot carry it.
  virtual bool next_answer(const Answer& answer) = 0;

 protected:
  Peer() { sim::sim_init(brick_, sim::SimConfig{}); }
  sim::SimBrick brick_;
};

// The in-process brick: its reply is there at once, whole, and it never
// hangs up, so only plain answers apply.
class SimPeer final : public Peer {
 public:
  static constexpr bool kStream = false;
  SimPeer() : transport_(sim_medium::make_sim_transport(brick_)) {}
  brickdrv::Transport& transport() override { return *transport_; }
  bool next_answer(const Answer& answer) override {
    return answer.late == 0 && answer.split_at == 0 && answer.end_after == 0;
  }

 private:
  std::unique_ptr<brickdrv::Transport> transport_;
};

// USB through a scripted libusb: one telegram per transfer, so late replies
// wait on the IN endpoint and a telegram is never split.
class UsbPeer final : public Peer {
 public:
  static constexpr bool kStream = false;
  UsbPeer() : scope_(usb_), device_(usb_.add(1, 4, &brick_)) {
    int error = 0;
    transport_ = std::make_unique<brickdrv::UsbTransport>(brickdrv::open_usb_session(error),
                                                          testing_support::scripted_handle(device_), 1, 4);
    // Past the look at the IN endpoint every open makes: the late replies
    // a case queues come after it.
    transport_->discard_pending();
  }
  ~UsbPeer() override { transport_.reset(); }
  brickdrv::Transport& transport() override { return *transport_; }
  bool next_answer(const Answer& answer) override {
    if (answer.split_at != 0) return false;
    for (int i = 0; i < answer.late; ++i) device_.pending.push_back(kLateReply);
    if (answer.end_after != 0) {
      // Unplugged while the reply is on its way.
      usb_.steps = {{0x01, 0, {}}, {0x82, LIBUSB_ERROR_NO_DEVICE, {}}};
      device_.attached = false;
    }
    return true;
  }

 private:
  testing_support::ScriptedUsb usb_;
  testing_support::ScriptedUsbScope scope_;
  testing_support::ScriptedUsbDevice& device_;
  std::unique_ptr<brickdrv::Transport> transport_;
};

// A byte stream with the Bluetooth framing: the brick's side runs in a thread
// that reads each framed telegram, lets the simulated brick answer, and
// writes the reply as the next Answer says.
class StreamPeer : public Peer {
 public:
  static constexpr bool kStream = true;
  ~StreamPeer() override {
    transport_.reset();  // the brick's side sees the end of the stream and stops
    if (brick_side_.joinable()) brick_side_.join();
    if (brick_fd_ >= 0) ::close(brick_fd_);
  }
  brickdrv::Transport& transport() override { return *transport_; }
  bool next_answer(const Answer& answer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
    return true;
  }

 protected:
  // The driver's transport and the brick's end of the stream, once connected.
  void start(std::unique_ptr<brickdrv::Transport> transport, int brick_fd) {
    transport_ = std::move(transport);
    brick_fd_ = brick_fd;
    ASSERT_TRUE(transport_ != nullptr);
    ASSERT_GE(brick_fd_, 0);
    brick_side_ = std::thread([this] { serve(); });
  }

 private:
  Answer take_answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answers_.empty()) return {};
    Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  // A socket is written with MSG_NOSIGNAL: a driver gone first is no SIGPIPE.
  bool put(const uint8_t* data, std::size_t length) {
    while (length > 0) {
      ssize_t n = ::send(brick_fd_, data, length, MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = ::write(brick_fd_, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool put_framed(const Bytes& telegram, std::size_t limit = 0) {
    uint8_t framed[wire::kMaxTelegram + 2];
    const std::size_t length = wire::frame_telegram(telegram.data(), telegram.size(), framed);
    return put(framed, limit != 0 ? limit : length);
  }

  // Reads until one whole telegram is there; false at the end of the stream,
  // or after five seconds of silence, so a broken case cannot hang.
  bool next_telegram(Bytes& telegram) {
    for (;;) {
      if (assembler_.next(telegram) == wire::FrameResult::kFrame) return true;
      pollfd p{brick_fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return false;
      uint8_t chunk[256];
      const ssize_t got = ::read(brick_fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      assembler_.feed(chunk, static_cast<std::size_t>(got));
    }
  }

  void serve() {
    Bytes telegram;
    while (next_telegram(telegram)) {
      const Bytes reply = sim::sim_handle(brick_, telegram.data(), telegram.size());
      if (reply.empty()) continue;  // a telegram that wants no reply
      const Answer answer = take_answer();
      for (int i = 0; i < answer.late; ++i) {
        if (!put_framed(kLateReply)) return;
        pause();
      }
      if (answer.end_after != 0) {
        put_framed(reply, answer.end_after);
        pause();
        ::close(brick_fd_);  // the brick hangs up in the middle of its reply
        brick_fd_ = -1;
        return;
      }
      uint8_t framed[wire::kMaxTelegram + 2];
      const std::size_t length = wire::frame_telegram(reply.data(), reply.size(), framed);
      const std::size_t first = answer.split_at != 0 ? answer.split_at : length;
      if (!put(framed, first)) return;
      if (first < length) {
        pause();
        if (!put(framed + first, length - first)) return;
      }
    }
  }

  // Long enough that the driver reads what came so far on its own.
  static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

  std::unique_ptr<brickdrv::Transport> transport_;
  int brick_fd_ = -1;
  std::thread brick_side_;
  std::mutex mutex_;
  std::deque<Answer> answers_;
  wire::FrameAssembler assembler_;
};

class SocketPairPeer final : public StreamPeer {
 public:
  SocketPairPeer() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    start(std::make_unique<brickdrv::StreamTransport>(fds[0]), fds[1]);
  }
};

// The driver opens the terminal's far end as a serial port.
class PtyPeer final : public StreamPeer {
 public:
  PtyPeer() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    int error = 0;
    auto transport = brickdrv::open_serial_transport(::ptsname(master), error);
    EXPECT_EQ(error, 0);
    start(std::move(transport), master);
  }
};

// The driver connects to a listening socket on 127.0.0.1.
class TcpPeer final : public StreamPeer {
 public:
  TcpPeer() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int error = 0;
    auto transport = brickdrv::open_tcp_transport("127.0.0.1", std::to_string(ntohs(address.sin_port)), 2000, error);
    EXPECT_EQ(error, 0);
    const int brick_fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    start(std::move(transport), brick_fd);
  }
};

// GET BATTERY LEVEL and the simulated brick's answer to it.
const Bytes kBattery = {0x0B};
constexpr uint8_t kDirect = 0x00;

template <class Medium>
class MediumConformance : public ::testing::Test {
 protected:
  void SetUp() override { peer_ = std::make_unique<Medium>(); }

  // Sends one command (from its opcode on) and takes its reply, as the driver does.
  int exchange(uint8_t type, const Bytes& body, brickdrv::ReplyTelegram& reply) {
    return brickdrv::exchange_telegram(peer_->transport(), type, body.data(), body.size(), true, reply);
  }

  // The battery level, through an exchange whose reply comes as answer says.
  void expect_battery_read(const Answer& answer, const std::string& what) {
    if (!peer_->next_answer(answer)) GTEST_SKIP() << "this medium cannot carry " << what;
    brickdrv::ReplyTelegram reply;
    ASSERT_EQ(exchange(kDirect, kBattery, reply), 0) << what;
    ASSERT_EQ(reply.length, 5u) << what;
    EXPECT_EQ(Bytes(reply.bytes, reply.bytes + 3), (Bytes{0x02, 0x0B, 0x00})) << what;
  }

  // A 64-byte telegram each way: WRITE with 61 data bytes out, READ of 58 back.
  void expect_full_telegrams_both_ways() {
    brickdrv::ReplyTelegram reply;
    Bytes open_write = {0x81};
    const std::string name = "conform.txt";
    open_write.insert(open_write.end(), name.begin(), name.end());
    open_write.resize(1 + 20, 0);
    open_write.insert(open_write.end(), {61, 0, 0, 0});
    ASSERT_EQ(exchange(0x01, open_write, reply), 0);
    ASSERT_EQ(reply.bytes[2], 0x00);
    const uint8_t handle = reply.bytes[3];

    Bytes write = {0x83, handle};
    for (int i = 0; i < 61; ++i) write.push_back(static_cast<uint8_t>(0xA0 + i));
    ASSERT_EQ(write.size() + 1, wire::kMaxTelegram);
    ASSERT_EQ(exchange(0x01, write, reply), 0);
    EXPECT_EQ(Bytes(reply.bytes, reply.bytes + reply.length), (Bytes{0x02, 0x83, 0x00, handle, 61, 0}));
    ASSERT_EQ(exchange(0x01, {0x84, handle}, reply), 0);

    Bytes open_read(open_write.begin(), open_write.begin() + 21);
    open_read[0] = 0x80;
    ASSERT_EQ(exchange(0x01, open_read, reply), 0);
    ASSERT_EQ(reply.bytes[2], 0x00);
    const uint8_t read_handle = reply.bytes[3];
    ASSERT_EQ(exchange(0x01, {0x82, read_handle, 58, 0}, reply), 0);
    ASSERT_EQ(reply.length, wire::kMaxTelegram);
    EXPECT_EQ(Bytes(reply.bytes, reply.bytes + 6), (Bytes{0x02, 0x82, 0x00, read_handle, 58, 0}));
    EXPECT_EQ(Bytes(reply.bytes + 6, reply.bytes + 64), Bytes(write.begin() + 2, write.begin() + 60));
    ASSERT_EQ(exchange(0x01, {0x84, read_handle}, reply), 0);
  }

  std::unique_ptr<Peer> peer_;
};

using Media = ::testing::Types<SimPeer, SocketPairPeer, PtyPeer, TcpPeer, UsbPeer>;

class MediumNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, SimPeer>) return "InProcessSim";
    if (std::is_same_v<T, SocketPairPeer>) return "SocketPair";
    if (std::is_same_v<T, PtyPeer>) return "PseudoTerminal";
    if (std::is_same_v<T, TcpPeer>) return "TcpLoopback";
    return "ScriptedUsb";
  }
};

TYPED_TEST_SUITE(MediumConformance, Media, MediumNames);

TYPED_TEST(MediumConformance, A64ByteTelegramEachWay) { this->expect_full_telegrams_both_ways(); }

TYPED_TEST(MediumConformance, AReplySplitAtEveryByteIsReassembled) {
  constexpr std::size_t kFramedReply = 2 + 5;  // length prefix and the battery reply
  for (std::size_t at = 1; at < kFramedReply; ++at) {
    this->expect_battery_read(Answer{0, at, 0}, "a reply split after byte " + std::to_string(at));
    if (this->IsSkipped() || this->HasFatalFailure()) return;
  }
}

TYPED_TEST(MediumConformance, ThreeLateRepliesBeforeTheRightOneAreSkipped) {
  this->expect_battery_read(Answer{3, 0, 0}, "late replies");
}

TYPED_TEST(MediumConformance, FourLateRepliesAreTheWrongOpcode) {
  // One exchange takes at most four replies, so a brick that keeps answering
  // other commands cannot hold it.
  if (!this->peer_->next_answer(Answer{4, 0, 0})) GTEST_SKIP() << "this medium cannot carry late replies";
  brickdrv::ReplyTelegram reply;
  EXPECT_EQ(this->exchange(kDirect, kBattery, reply), brickdrv::kWrongOpcode);
  if (TypeParam::kStream) this->expect_battery_read(Answer{}, "the reply after the late ones");
}

TYPED_TEST(MediumConformance, EndOfStreamInTheMiddleOfAReplyClosesTheLink) {
  if (!this->peer_->next_answer(Answer{0, 0, 4})) GTEST_SKIP() << "the in-process brick never hangs up";
  brickdrv::ReplyTelegram reply;
  EXPECT_EQ(this->exchange(kDirect, kBattery, reply), brickdrv::kLinkClosed);
  EXPECT_EQ(reply.length, 0u);
  EXPECT_TRUE(this->peer_->transport().gone());
  EXPECT_EQ(this->exchange(kDirect, kBattery, reply), brickdrv::kLinkClosed);
}

TYPED_TEST(MediumConformance, APeerThatNeverAnswersIsATimeOut) {
  // The brick answers no telegram that asks for no reply.
  brickdrv::Transport& transport = this->peer_->transport();
  const uint8_t telegram[] = {0x80, 0x0B};
  ASSERT_EQ(transport.send(telegram, sizeof telegram, 1000), 0);
  uint8_t buffer[wire::kMaxTelegram];
  EXPECT_EQ(transport.receive(buffer, sizeof buffer, 50), brickdrv::kTimeout);
  EXPECT_FALSE(transport.gone());
  this->expect_battery_read(Answer{}, "the next exchange");
}

TYPED_TEST(MediumConformance, InterruptedCallsAndShortWritesLoseNothing) {
  if (!TypeParam::kStream) GTEST_SKIP() << "no stream system calls on this medium";
  testing_support::StreamFaults faults;
  testing_support::StreamFaultScope scope(faults);
  this->peer_ = std::make_unique<TypeParam>();  // opened (and connected) through the faulty calls
  this->expect_full_telegrams_both_ways();
  this->expect_battery_read(Answer{3, 3, 0}, "late and split replies");
  EXPECT_GT(faults.interruptions, 100);
  EXPECT_GT(faults.full_buffers, 60);
  EXPECT_GT(faults.short_writes, 60);
}

}  // namespace
