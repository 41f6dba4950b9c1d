// A stand-in brick on a TCP port of this machine: a simulated brick answers
// every telegram, except that the replies to one opcode can be made to come
// late, with an error status, too short, or not at all. Serves one client on
// a thread of the test. Header only.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "protocol/length_framing.h"
#include "sim/sim_brick.h"

namespace testing_support {

enum class Misreply { kNone, kLate, kErrorStatus, kTooShort, kNoReply };

class StandInBrick {
 public:
  // The first `times` replies to `opcode` misbehave as `how` (-1: all of them).
  StandInBrick(uint8_t opcode, Misreply how, int times) : opcode_(opcode), how_(how), left_(times) {
    sim::sim_init(brick_, sim::SimConfig{});
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInBrick() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
    sim::sim_release(brick_);
  }
  StandInBrick(const StandInBrick&) = delete;
  StandInBrick& operator=(const StandInBrick&) = delete;

  // The TARVIK_BRICKS entry that reaches it.
  std::string entry() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr int kLateMs = 2500;  // past the stream's 2000 ms reply time-out

  bool wait_readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    if (!wait_readable(listen_fd_)) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    wire::FrameAssembler assembler;
    std::vector<uint8_t> telegram;
    while (wait_readable(fd)) {
      uint8_t chunk[256];
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) break;
      assembler.feed(chunk, static_cast<std::size_t>(got));
      while (assembler.next(telegram) == wire::FrameResult::kFrame) answer(fd, telegram);
    }
    ::close(fd);
  }

  void answer(int fd, const std::vector<uint8_t>& telegram) {
    std::vector<uint8_t> reply = sim::sim_handle(brick_, telegram.data(), telegram.size());
    if (reply.empty()) return;
    if (telegram.size() >= 2 && telegram[1] == opcode_ && left_ != 0) {
      if (left_ > 0) --left_;
      switch (how_) {
        case Misreply::kNone: break;
        case Misreply::kLate: std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs)); break;
        case Misreply::kErrorStatus: reply[2] = 0xBD; break;
        case Misreply::kTooShort: reply.resize(3); break;
        case Misreply::kNoReply: return;
      }
    }
    uint8_t framed[wire::kMaxTelegram + 2];
    const std::size_t n = wire::frame_telegram(reply.data(), reply.size(), framed);
    [[maybe_unused]] const ssize_t sent = ::send(fd, framed, n, MSG_NOSIGNAL);
  }

  sim::SimBrick brick_;
  uint8_t opcode_;
  Misreply how_;
  int left_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testing_support
