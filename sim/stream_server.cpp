#include "sim/stream_server.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "protocol/length_framing.h"

namespace sim {

namespace {

using Clock = ReplyPacer::Clock;

constexpr int kClientSendBuffer = 16 * 1024;  // the kernel doubles it
bool stopped(const ServeOptions& options) { return options.stop && *options.stop; }

void summarize(const std::vector<uint8_t>& telegram, const std::vector<uint8_t>& reply) {
  std::printf("telegram type %02X opcode %02X, %zu bytes", telegram[wire::kTypeField.at],
              telegram.size() > wire::kOpcodeField.at ? telegram[wire::kOpcodeField.at] : 0, telegram.size());
  if (!reply.empty()) std::printf(" -> reply status %02X, %zu bytes", reply[wire::kStatusField.at], reply.size());
  std::printf("\n");
  std::fflush(stdout);
}

// A reply that the link holds back until its instant comes.
struct HeldReply {
  Clock::time_point due;
  std::vector<uint8_t> framed;
};

// One client: its stream, the brick it drives and what is on its way to it.
struct Peer {
  int fd = -1;
  SimBrick* brick = nullptr;
  std::unique_ptr<SimBrick> own;  // a brick of its own, when it has one
  bool on_main = false;           // drives the brick the caller gave
  uint32_t client = 0;            // its handles on the brick (sim_client_new)
  wire::FrameAssembler assembler;
  ReplyPacer pacer;
  std::deque<HeldReply> held;
  std::vector<uint8_t> out;  // framed replies the client has not taken yet
  std::size_t out_at = 0;
  bool not_socket = false;  // a pseudo-terminal: learnt at the first write, which send refused
  Clock::time_point last_heard = Clock::now();

  std::size_t unread() const { return out.size() - out_at + held.size() * wire::kMaxFramedTelegram; }
  void forget_output() {
    held.clear();
    out.clear();
    out_at = 0;
    assembler.clear();
  }
};

// The peer's brick under the lock other threads look at it with (only the
// brick the caller gave is looked at).
std::unique_lock<std::mutex> hold(const Peer& peer, const ServeOptions& options) {
  if (!options.brick_lock || !peer.on_main) return {};
  return std::unique_lock<std::mutex>(*options.brick_lock);
}

// A client that goes leaves no handle open on its brick.
void client_gone(Peer& peer, const ServeOptions& options) {
  const auto held = hold(peer, options);
  sim_client_gone(*peer.brick, peer.client);
}

bool switched_off(const Peer& peer, const ServeOptions& options) {
  const auto held = hold(peer, options);
  return sim_switched_off(*peer.brick);
}

void queue_out(Peer& peer, const std::vector<uint8_t>& framed) {
  if (peer.out_at == peer.out.size()) {
    peer.out.clear();
    peer.out_at = 0;
  }
  peer.out.insert(peer.out.end(), framed.begin(), framed.end());
}

void release_due(Peer& peer, Clock::time_point now) {
  while (!peer.held.empty() && peer.held.front().due <= now) {
    queue_out(peer, peer.held.front().framed);
    peer.held.pop_front();
  }
}

// Writes what the client can take now, never waiting. False when the
// stream failed.
// A socket takes send (no SIGPIPE, never blocking); a pseudo-terminal,
// whose descriptor is non-blocking already, takes write: one call per reply
// either way once the first send has told which it is.
bool write_out(Peer& peer) {
  while (peer.out_at < peer.out.size()) {
    const uint8_t* from = peer.out.data() + peer.out_at;
    const std::size_t n = peer.out.size() - peer.out_at;
    ssize_t moved = peer.not_socket ? ::write(peer.fd, from, n) : ::send(peer.fd, from, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (moved < 0 && errno == ENOTSOCK && !peer.not_socket) {
      peer.not_socket = true;
      moved = ::write(peer.fd, from, n);
    }
    if (moved > 0) {
      peer.out_at += static_cast<std::size_t>(moved);
      continue;
    }
    if (moved < 0 && errno == EINTR) continue;
    return moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// Handles every whole telegram the client sent.
void handle_frames(Peer& peer, Clock::time_point arrived, const ServeOptions& options) {
  std::vector<uint8_t> telegram;
  for (;;) {
    const wire::FrameResult result = peer.assembler.next(telegram);
    if (result == wire::FrameResult::kNeedMore) return;
    if (result == wire::FrameResult::kBadLength) continue;  // out of step: dropped
    std::unique_lock<std::mutex> brick_held = hold(peer, options);
    if (!peer.pacer.takes(arrived)) {
      sim_drop(*peer.brick, telegram.data(), telegram.size());
      continue;
    }
    const std::vector<uint8_t> reply = sim_handle(*peer.brick, telegram.data(), telegram.size(), peer.client);
    if (brick_held) brick_held.unlock();
    if (options.verbose) summarize(telegram, reply);
    if (reply.empty()) continue;
    HeldReply out{peer.pacer.reply_due(arrived), std::vector<uint8_t>(wire::kMaxFramedTelegram)};
    out.framed.resize(wire::frame_telegram(reply.data(), reply.size(), out.framed.data()));
    if (peer.pacer.delays()) {
      peer.held.push_back(std::move(out));
    } else {
      queue_out(peer, out.framed);
    }
  }
}

enum class ReadResult { kMore, kNothing, kEnd };

// One read of what the client sent, at most a few kilobytes, so that a
// client that floods shares the server with the others.
ReadResult read_in(Peer& peer, const ServeOptions& options) {
  uint8_t buffer[4096];
  const ssize_t got = ::read(peer.fd, buffer, sizeof buffer);
  if (got == 0) return ReadResult::kEnd;
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::kNothing;
    return ReadResult::kEnd;  // EIO on a pty master: the client closed the slave
  }
  peer.last_heard = Clock::now();
  peer.assembler.feed(buffer, static_cast<std::size_t>(got));
  handle_frames(peer, peer.last_heard, options);
  return ReadResult::kMore;
}

// How long to wait: until the next held reply is due, or a tenth of a
// second for the idle call.
int wait_ms(const std::vector<std::unique_ptr<Peer>>& peers, Clock::time_point now) {
  auto wait = std::chrono::milliseconds(100);
  for (const auto& peer : peers) {
    if (peer->held.empty()) continue;
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(peer->held.front().due - now);
    wait = std::clamp(until, std::chrono::milliseconds(0), wait);
  }
  return static_cast<int>(wait.count());
}

// With every place taken, the client silent longest gives its place up to a
// newcomer once it has sent nothing for the idle time. Only then: a console
// idle at its prompt sends a keep-alive just as rarely, and keeps its link.
bool make_room(std::vector<std::unique_ptr<Peer>>& peers, Clock::time_point now, const ServeOptions& options) {
  if (static_cast<int>(peers.size()) < options.max_clients) return true;
  const auto longest = std::min_element(peers.begin(), peers.end(),
                                        [](const auto& a, const auto& b) { return a->last_heard < b->last_heard; });
  if (longest == peers.end() || options.idle_timeout_s <= 0 ||
      now - (*longest)->last_heard < std::chrono::seconds(options.idle_timeout_s))
    return false;
  ::close((*longest)->fd);
  if ((*longest)->own) sim_release(*(*longest)->own);
  peers.erase(longest);
  if (options.verbose) {
    std::printf("hung up a client silent for %d s or more, for a new one\n", options.idle_timeout_s);
    std::fflush(stdout);
  }
  return true;
}

void drain(int fd) {
  char sink[64];
  while (::read(fd, sink, sizeof sink) > 0) {
  }
}

// What is served: clients that connect to a listening socket, a pty whose
// clients come and go on the one master, or one stream until it ends.
enum class Served { kTcp, kPty, kOneStream };

// Hangs up every client (a pty's master or a given stream stays the
// caller's) and returns result.
int shut_down(std::vector<std::unique_ptr<Peer>>& peers, bool tcp, int result, const ServeOptions& options) {
  for (const auto& peer : peers) {
    client_gone(*peer, options);
    if (tcp && peer->fd >= 0) ::close(peer->fd);
    if (peer->own) sim_release(*peer->own);
  }
  peers.clear();
  return result;
}

// The serving loop both media share. listen_fd < 0: the one peer (a pty)
// stays for ever; a client that leaves or stops reading only loses what was
// on its way.
int serve(SimBrick& brick, int listen_fd, std::vector<std::unique_ptr<Peer>> peers, Served served,
          const ServeOptions& options) {
  const bool tcp = served == Served::kTcp;
  std::vector<pollfd> waits;
  while (!stopped(options)) {
    if (options.idle) options.idle();
    waits.clear();
    waits.push_back({options.wake_fd, POLLIN, 0});
    waits.push_back({listen_fd, POLLIN, 0});
    for (const auto& peer : peers)
      waits.push_back({peer->fd, static_cast<short>(POLLIN | (peer->out_at < peer->out.size() ? POLLOUT : 0)), 0});
    const int ready = ::poll(waits.data(), waits.size(), wait_ms(peers, Clock::now()));
    if (ready < 0 && errno != EINTR) return -1;
    if (waits[0].revents & POLLIN) drain(options.wake_fd);
    if (stopped(options)) break;

    const auto now = Clock::now();
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = *peers[i];
      const short events = ready > 0 ? waits[i + 2].revents : 0;
      if (switched_off(peer, options)) {
        if (peer.on_main) return shut_down(peers, tcp, kSwitchedOff, options);
        client_gone(peer, options);
        ::close(peer.fd);  // its own brick went to sleep: hung up
        peer.fd = -1;
        continue;
      }
      bool gone = false;
      if (events & (POLLIN | POLLHUP | POLLERR)) gone = read_in(peer, options) == ReadResult::kEnd;
      release_due(peer, now);
      if (!gone) gone = !write_out(peer);
      if (!gone && peer.unread() > kMaxUnreadBytes) {
        std::fprintf(stderr, "tarvik-sim: dropped a client that stopped reading its replies\n");
        gone = true;
      }
      if (!gone) continue;
      if (served == Served::kOneStream) return shut_down(peers, false, 0, options);
      client_gone(peer, options);
      if (!tcp) {
        // The pty client left (or stopped reading): wait for the next one,
        // without a spin on a master that reads EIO until it comes.
        peer.forget_output();
        peer.client = sim_client_new(*peer.brick);
        ::tcflush(peer.fd, TCIOFLUSH);
        if (events & POLLHUP) ::usleep(20000);
        continue;
      }
      ::close(peer.fd);
      peer.fd = -1;
    }
    peers.erase(std::remove_if(peers.begin(), peers.end(), [](const auto& p) { return p->fd < 0; }), peers.end());

    if (tcp && ready > 0 && (waits[1].revents & POLLIN)) {
      for (;;) {
        const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) break;
        if (!make_room(peers, now, options)) {
          ::close(client);  // refused at once, rather than left to wait
          if (options.verbose) std::printf("refused a client: %d served already\n", options.max_clients);
          continue;
        }
        // A small send buffer, so that what a client leaves unread shows
        // in its queue here soon, not after megabytes in the kernel.
        const int send_buffer = kClientSendBuffer;
        ::setsockopt(client, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        auto peer = std::make_unique<Peer>();
        peer->fd = client;
        const bool main_taken =
            std::any_of(peers.begin(), peers.end(), [](const auto& p) { return p->on_main; });
        if (options.shared || !options.own_brick || !main_taken) {
          peer->brick = &brick;
          peer->on_main = true;
        } else {
          peer->own = std::make_unique<SimBrick>();
          sim_init(*peer->own, *options.own_brick);
          peer->brick = peer->own.get();
        }
        peer->pacer = ReplyPacer(peer->brick->latency);
        peer->client = sim_client_new(*peer->brick);
        peers.push_back(std::move(peer));
      }
    }
  }
  return shut_down(peers, tcp, served == Served::kOneStream ? 1 : 0, options);
}

// The one stream of a pty or of serve_stream, on the brick given.
std::vector<std::unique_ptr<Peer>> only_peer(SimBrick& brick, int fd) {
  std::vector<std::unique_ptr<Peer>> peers;
  auto peer = std::make_unique<Peer>();
  peer->fd = fd;
  peer->brick = &brick;
  peer->on_main = true;
  peer->pacer = ReplyPacer(brick.latency);
  peer->client = sim_client_new(brick);
  peers.push_back(std::move(peer));
  return peers;
}

volatile std::sig_atomic_t* g_stop_flag = nullptr;
int g_wake_write = -1;

void on_stop_signal(int) {
  const int saved = errno;
  if (g_stop_flag) *g_stop_flag = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_wake_write, &byte, 1);
  errno = saved;
}

}  // namespace

int open_pty(std::string& slave_path, int& slave_fd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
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
  ::fcntl(master_fd, F_SETFL, ::fcntl(master_fd, F_GETFL) | O_NONBLOCK);
  return serve(brick, -1, only_peer(brick, master_fd), Served::kPty, options);
}

int serve_stream(SimBrick& brick, int fd, const ServeOptions& options) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return serve(brick, -1, only_peer(brick, fd), Served::kOneStream, options);
}

int serve_tcp(SimBrick& brick, int listen_fd, const ServeOptions& options) {
  ::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  return serve(brick, listen_fd, {}, Served::kTcp, options);
}

int catch_stop_signals(volatile std::sig_atomic_t& stop) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_stop_flag = &stop;
  g_wake_write = pipe_fds[1];
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0 ||
      ::sigaction(SIGPIPE, &ignore, nullptr) != 0)
    return -1;
  return pipe_fds[0];
}

}  // namespace sim
