#include "sim/stream_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "protocol/length_framing.h"

namespace sim {

namespace {

bool stopped(const ServeOptions& options) { return options.stop && *options.stop; }

bool write_all(int fd, const uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

void summarize(const std::vector<uint8_t>& telegram, const std::vector<uint8_t>& reply) {
  std::printf("telegram type %02X opcode %02X, %zu bytes", telegram[wire::kTypeField.at],
              telegram.size() > wire::kOpcodeField.at ? telegram[wire::kOpcodeField.at] : 0, telegram.size());
  if (!reply.empty()) std::printf(" -> reply status %02X, %zu bytes", reply[wire::kStatusField.at], reply.size());
  std::printf("\n");
  std::fflush(stdout);
}

// Replies that the link holds back until their instant comes.
struct HeldReply {
  ReplyPacer::Clock::time_point due;
  std::size_t length = 0;
  uint8_t framed[wire::kMaxFramedTelegram] = {};
};

// Writes the held replies whose instant has come; false when the write failed.
bool release_due(int fd, std::deque<HeldReply>& held) {
  const auto now = ReplyPacer::Clock::now();
  while (!held.empty() && held.front().due <= now) {
    if (!write_all(fd, held.front().framed, held.front().length)) return false;
    held.pop_front();
  }
  return true;
}

// How long to wait for input: until the next held reply is due, or a tenth
// of a second to look at the stop flag.
timespec wait_before(const std::deque<HeldReply>& held) {
  auto wait = std::chrono::nanoseconds(std::chrono::milliseconds(100));
  if (!held.empty()) wait = std::clamp<std::chrono::nanoseconds>(held.front().due - ReplyPacer::Clock::now(),
                                                                 std::chrono::nanoseconds(0), wait);
  return timespec{0, static_cast<long>(wait.count())};
}

// The brick under the lock other threads look at it with.
std::unique_lock<std::mutex> hold(const ServeOptions& options) {
  if (!options.brick_lock) return {};
  return std::unique_lock<std::mutex>(*options.brick_lock);
}

bool switched_off(SimBrick& brick, const ServeOptions& options) {
  const auto held = hold(options);
  return sim_switched_off(brick);
}

}  // namespace

// Returns 0 when the peer left, -1 on error, 1 when stopped.
int serve_stream(SimBrick& brick, int fd, const ServeOptions& options) {
  wire::FrameAssembler assembler;
  ReplyPacer pacer(brick.latency);
  std::deque<HeldReply> held;
  std::vector<uint8_t> telegram;
  uint8_t buffer[512];
  // A socket whose reads end by themselves after a tenth of a second is read
  // straight away, one system call per request, as long as no reply is held;
  // otherwise (a pseudo-terminal, held replies) a wait comes first.
  const timeval look_again{0, 100000};
  const bool timed_reads = ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &look_again, sizeof look_again) == 0;
  while (!stopped(options)) {
    if (options.idle) options.idle();
    if (switched_off(brick, options)) return kSwitchedOff;
    if (!timed_reads || !held.empty()) {
      pollfd p{fd, POLLIN, 0};
      const timespec wait = wait_before(held);
      const int ready = ::ppoll(&p, 1, &wait, nullptr);
      if (ready < 0 && errno != EINTR) return -1;
      if (!release_due(fd, held)) return -1;
      if (ready <= 0) continue;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno == EIO ? 0 : -1;  // EIO on a pty master: the client closed the slave
    }
    const auto arrived = ReplyPacer::Clock::now();
    assembler.feed(buffer, static_cast<std::size_t>(got));
    for (;;) {
      const wire::FrameResult result = assembler.next(telegram);
      if (result == wire::FrameResult::kNeedMore) break;
      if (result == wire::FrameResult::kBadLength) continue;  // out of step: dropped
      std::unique_lock<std::mutex> brick_held = hold(options);
      if (!pacer.takes(arrived)) {
        sim_drop(brick, telegram.data(), telegram.size());
        continue;
      }
      const std::vector<uint8_t> reply = sim_handle(brick, telegram.data(), telegram.size());
      if (brick_held) brick_held.unlock();
      if (options.verbose) summarize(telegram, reply);
      if (reply.empty()) continue;
      HeldReply out;
      out.due = pacer.reply_due(arrived);
      out.length = wire::frame_telegram(reply.data(), reply.size(), out.framed);
      if (!pacer.delays()) {
        if (!write_all(fd, out.framed, out.length)) return -1;
        continue;
      }
      held.push_back(out);
    }
  }
  return 1;
}

int open_pty(std::string& slave_path, int& slave_fd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  char name[256];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    return -1;
  }
  slave_path = name;
  // Keep a slave open for our whole life: otherwise the master reads EIO
  // until the first client arrives. Raw mode, or the line discipline would
  // rewrite and echo bytes.
  slave_fd = ::open(name, O_RDWR | O_NOCTTY);
  if (slave_fd < 0) {
    ::close(master);
    return -1;
  }
  termios tio{};
  ::tcgetattr(slave_fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(slave_fd, TCSANOW, &tio);
  return master;
}

int serve_pty(SimBrick& brick, int master_fd, const ServeOptions& options) {
  while (!stopped(options)) {
    const int result = serve_stream(brick, master_fd, options);
    if (result == 1) return 0;
    if (result < 0 || result == kSwitchedOff) return result;
    ::usleep(20000);  // the client left; wait for the next one
  }
  return 0;
}

int listen_tcp(const std::string& host, int port, int& bound_port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 4) == 0) break;
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound_port = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return fd;
}

int serve_tcp(SimBrick& brick, int listen_fd, const ServeOptions& options) {
  while (!stopped(options)) {
    if (options.idle) options.idle();
    pollfd p{listen_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready <= 0) continue;
    const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int result = serve_stream(brick, client, options);
    ::close(client);
    if (result == kSwitchedOff) return result;
  }
  return 0;
}

}  // namespace sim
