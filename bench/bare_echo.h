// The bare medium, for a baseline: a child process that answers every framed
// battery request with a framed battery reply of the same length, and a
// client that sends one and reads the reply with one blocking write and one
// blocking read. Nothing of the driver or the simulated brick is on the way,
// so the time of a round trip here is what the medium itself costs.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim/stream_server.h"

namespace bench_support {

// The bytes of one battery round trip in the Bluetooth framing.
inline constexpr uint8_t kBatteryRequest[] = {0x02, 0x00, 0x00, 0x0B};
inline constexpr uint8_t kBatteryReply[] = {0x05, 0x00, 0x02, 0x0B, 0x00, 0xDC, 0x1E};

class BareEcho {
 public:
  BareEcho() = default;
  BareEcho(const BareEcho&) = delete;
  BareEcho& operator=(const BareEcho&) = delete;
  ~BareEcho() { stop(); }

  // A pseudo-terminal: the child serves the master, we open the slave.
  bool start_pty() {
    std::string path;
    int slave = -1;
    const int master = sim::open_pty(path, slave);
    if (master < 0) return false;
    if (!spawn(master)) return false;
    ::close(master);
    // Ours opened before the first slave closes, so the master never sees a hang-up.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::close(slave);
    if (fd_ < 0) return false;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
    return true;
  }

  // A TCP connection on the loopback: the child accepts one client.
  bool start_tcp() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      const int client = ::accept(listener, nullptr, nullptr);
      serve(client);
    }
    ::close(listener);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }

  // One request out, its reply back; false when the medium failed.
  bool round_trip() {
    if (::write(fd_, kBatteryRequest, sizeof kBatteryRequest) != sizeof kBatteryRequest) return false;
    return read_exactly(fd_, buffer_, sizeof kBatteryReply);
  }

  pid_t pid() const { return pid_; }

  void stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  // Polls before each read: the pty master comes non-blocking from
  // open_pty, and a read that found nothing yet would end the echo.
  static bool read_exactly(int fd, uint8_t* into, std::size_t n) {
    while (n > 0) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      const ssize_t got = ::read(fd, into, n);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) return false;
      into += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  [[noreturn]] static void serve(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly on a pty
    uint8_t request[sizeof kBatteryRequest];
    while (read_exactly(fd, request, sizeof request)) {
      if (::write(fd, kBatteryReply, sizeof kBatteryReply) != sizeof kBatteryReply) break;
    }
    ::_exit(0);
  }

  bool spawn(int served_fd) {
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) serve(served_fd);
    return true;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  uint8_t buffer_[sizeof kBatteryReply] = {};
};

}  // namespace bench_support
