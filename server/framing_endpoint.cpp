#include "server/framing_endpoint.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/length_framing.h"
#include "protocol/tcp_listen.h"
#include "server/access_line.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadPiece = 4096;
// Telegrams read ahead of the one the brick serves; past them the client's
// socket is not read, so its own backlog waits in the kernel.
constexpr std::size_t kReadAhead = 16;
constexpr auto kPollTick = std::chrono::milliseconds(100);

}  // namespace

struct FramingEndpoint::Client {
  int fd = -1;
  std::uint64_t id = 0;
  bool admitted = false;
  std::string access;  // the access line so far
  wire::FrameAssembler frames;
  std::deque<std::vector<std::uint8_t>> ahead;  // whole telegrams not yet passed on
  bool in_flight = false;
  std::string out;
  Clock::time_point since;            // connected
  Clock::time_point last_byte;        // of a telegram begun
  Clock::time_point leave_at{};       // a refused client's delay
  bool closing = false;
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
};

FramingEndpoint::FramingEndpoint(BrickTurns& turns, FramingLimits limits, std::function<void(const std::string&)> log,
                                 std::function<void()> lost)
    : turns_(turns), limits_(std::move(limits)), log_(std::move(log)), lost_(std::move(lost)) {}

FramingEndpoint::~FramingEndpoint() { stop(); }

bool FramingEndpoint::start(const std::string& host, int port, int& bound_port, std::string& error) {
  listen_fd_ = wire::listen_tcp(host, port, bound_port, error);
  if (listen_fd_ < 0) return false;
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe";
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

void FramingEndpoint::stop() {
  stopping_ = true;
  wake();
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&listen_fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void FramingEndpoint::wake() {
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto sent = ::write(wake_[1], &byte, 1);
  }
}

void FramingEndpoint::finished(std::uint64_t client, std::vector<std::uint8_t> reply) {
  {
    std::lock_guard lock(done_mutex_);
    done_.push_back({client, std::move(reply)});
  }
  wake();
}

void FramingEndpoint::run() {
  std::map<std::uint64_t, std::unique_ptr<Client>> clients;
  auto say = [this](const std::string& line) {
    if (log_) log_(line);
  };
  auto drop = [&](Client& client, const std::string& why) {
    if (!client.closing) say("client " + std::to_string(client.id) + " " + why);
    client.closing = true;
  };
  auto answered = [](Client& client, const std::vector<std::uint8_t>& reply) {
    client.in_flight = false;
    if (reply.empty()) return;
    std::uint8_t framed[wire::kMaxFramedTelegram];
    const std::size_t n = wire::frame_telegram(reply.data(), reply.size(), framed);
    client.out.append(reinterpret_cast<const char*>(framed), n);
  };
  // Sends what the client takes now; the rest waits for POLLOUT.
  auto send_some = [&](Client& client) {
    if (client.out.empty() || client.closing) return;
    const ssize_t sent = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) client.out.erase(0, static_cast<std::size_t>(sent));
    else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) drop(client, "left");
  };
  // The client's next telegram, once the one before is answered: on this
  // thread when the brick is free and nobody waits (no hand-off either way),
  // else in its turn on the brick's thread.
  auto pass_next = [&](Client& client) {
    if (client.in_flight || client.ahead.empty() || client.closing) return;
    std::vector<std::uint8_t> telegram = std::move(client.ahead.front());
    client.ahead.pop_front();
    const std::uint64_t id = client.id;
    client.in_flight = true;
    const bool ran = turns_.run_if_free([&](tarvik::Brick& brick) { answered(client, call_brick(brick, telegram)); });
    if (ran) return send_some(client);
    client.in_flight = turns_.post(id, [this, id, telegram = std::move(telegram)](tarvik::Brick& brick) {
      finished(id, call_brick(brick, telegram));
    });
    if (!client.in_flight) drop(client, "left: the brick's turns have ended");
  };

  std::vector<pollfd> waits;
  std::vector<Client*> polled;
  std::uint8_t piece[kReadPiece];
  bool more_ready = false;  // a client has a telegram to pass on already
  while (!stopping_) {
    waits.clear();
    polled.clear();
    waits.push_back({listen_fd_, POLLIN, 0});
    waits.push_back({wake_[0], POLLIN, 0});
    for (auto& [id, client] : clients) {
      short events = 0;
      if (!client->closing && client->ahead.size() < kReadAhead) events |= POLLIN;
      if (!client->out.empty() && !client->closing) events |= POLLOUT;
      waits.push_back({client->fd, events, 0});
      polled.push_back(client.get());
    }
    const int wait_ms = more_ready ? 0 : static_cast<int>(kPollTick.count());
    if (::poll(waits.data(), waits.size(), wait_ms) < 0 && errno != EINTR) break;
    if (waits[1].revents & POLLIN) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    // The time the loop woke: a call run here may take long, and the bytes
    // that came meanwhile are read before any time limit is looked at.
    const Clock::time_point after = Clock::now();
    {
      std::vector<Done> done;
      {
        std::lock_guard lock(done_mutex_);
        done.swap(done_);
      }
      for (Done& d : done) {
        const auto found = clients.find(d.client);
        if (found == clients.end()) continue;
        answered(*found->second, d.reply);
        send_some(*found->second);
      }
    }
    if (waits[0].revents & POLLIN) {
      while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (clients.size() >= limits_.max_clients) {
          ::close(fd);
          say("a client refused: " + std::to_string(limits_.max_clients) + " clients are connected");
          continue;
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->id = turns_.new_client();
        client->admitted = limits_.token.empty();
        client->since = after;
        say("client " + std::to_string(client->id) + " connected");
        clients[client->id] = std::move(client);
        clients_ = clients.size();
      }
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      Client& client = *polled[i];
      const short ready = waits[i + 2].revents;
      if (ready & (POLLERR | POLLNVAL)) {
        drop(client, "left");
        continue;
      }
      if (ready & POLLOUT) send_some(client);
      if (!(ready & (POLLIN | POLLHUP)) || client.closing) continue;
      const ssize_t got = ::recv(client.fd, piece, sizeof piece, 0);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        drop(client, "left");
        continue;
      }
      if (got < 0) continue;
      std::size_t from = 0;
      if (!client.admitted) {
        client.access.append(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(got));
        std::size_t used = 0;
        const AccessLine line = read_access_line(client.access, limits_.token, used);
        if (line == AccessLine::kNeedMore) continue;
        if (line == AccessLine::kWrong) {
          // A wrong guess costs the guesser time before the socket closes.
          drop(client, "refused: a wrong token");
          client.leave_at = after + limits_.wrong_token_delay;
          continue;
        }
        client.admitted = true;
        const std::size_t rest = client.access.size() - used;
        from = static_cast<std::size_t>(got) - rest;
        client.access.clear();
      }
      client.frames.feed(piece + from, static_cast<std::size_t>(got) - from);
      client.last_byte = after;
      std::vector<std::uint8_t> telegram;
      wire::FrameResult result;
      while ((result = client.frames.next(telegram)) == wire::FrameResult::kFrame) client.ahead.push_back(telegram);
      if (result == wire::FrameResult::kBadLength) drop(client, "dropped: its stream is out of step (a length of 0 or over 64)");
    }
    // One telegram of each client a round, so one that sent many never
    // holds up one that sent a single one.
    for (auto& [id, client] : clients) pass_next(*client);
    more_ready = false;
    for (auto& [id, client] : clients)
      more_ready |= !client->in_flight && !client->ahead.empty() && !client->closing;

    // Closings and time limits.
    for (auto it = clients.begin(); it != clients.end();) {
      Client& client = *it->second;
      if (!client.admitted && !client.closing && after - client.since > limits_.token_timeout)
        drop(client, "refused: no token within the time allowed");
      if (client.admitted && client.frames.pending() > 0 && after - client.last_byte > limits_.frame_timeout)
        drop(client, "dropped: a telegram begun and never finished");
      if (client.out.size() > limits_.max_unread) drop(client, "dropped: it reads none of its replies");
      const bool delayed = client.leave_at != Clock::time_point{} && after < client.leave_at;
      if (client.closing && !client.in_flight && !delayed) {
        turns_.forget(client.id);
        it = clients.erase(it);
        clients_ = clients.size();
      } else {
        ++it;
      }
    }
  }
  // The brick's thread may still hold a call of ours: it finishes into done_,
  // which nobody reads any more.
  for (auto& [id, client] : clients) turns_.forget(id);
}

std::vector<std::uint8_t> FramingEndpoint::call_brick(tarvik::Brick& brick, const std::vector<std::uint8_t>& telegram) {
  auto reply = brick.pass_telegram(telegram);
  if (!reply && reply.code() == tarvik::Errc::link_lost && lost_) lost_();
  return reply ? std::move(reply).value() : std::vector<std::uint8_t>{};
}

}  // namespace server
