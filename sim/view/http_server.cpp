/*
 * Serves short HTTP replies and event streams from one thread that sleeps in poll. A connection is
 * accepted, its request head collected and routed, and then either its reply is written and the
 * client given time to close, or its descriptor passes to EventStreams. Each phase has a deadline,
 * which also limits how long poll sleeps. Other threads reach the loop through two atomics and a
 * pipe: stop sets the flag, wakes poll with a byte and joins. A stopped server cannot be started
 * again, as the flag stays set.
 */
#include "sim/view/http_server.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "sim/stream_server.h"
#include "sim/view/event_streams.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// After the reply a client gets this long to close its side, so that closing
// ours with its bytes unread does not reset the connection under the reply.
constexpr auto kLinger = std::chrono::milliseconds(1000);
// A full table (EMFILE) leaves the listening socket readable: look again later.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Bounds one turn, so a rush of new clients cannot keep the streams and replies waiting; those
// left in the queue make the next poll return at once.
constexpr std::size_t kMostAcceptsATurn = 64;

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::string response_text(const HttpReply& reply, bool with_body) {
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  text += "Content-Type: " + (reply.content_type.empty() ? std::string("text/plain; charset=utf-8") : reply.content_type) +
          "\r\n";
  // The length is the body's even when a HEAD reply leaves the body out.
  text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  if (reply.status == 405) text += "Allow: GET, HEAD\r\n";
  text += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
  if (with_body) text += reply.body;
  return text;
}

HttpReply plain(int status) { return {status, "", std::string(reason_of(status)) + "\n"}; }

// A connection from accept until its reply is out (or it became a stream).
struct Connection {
  enum class Phase { kReading, kWriting, kLingering };
  int fd = -1;
  Phase phase = Phase::kReading;
  std::string in;
  std::string out;
  std::size_t out_at = 0;
  // What it limits follows the phase: the whole request head, then the whole reply, then the wait
  // for the client to close. Bytes that trickle in or out do not extend it.
  Clock::time_point deadline;
};

void close_connection(Connection& c) {
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
}

}  // namespace

struct HttpServer::Loop {
  HttpServer& server;
  const HttpSetup& setup;
  EventStreams streams;
  std::vector<Connection> connections;
  Clock::time_point next_event = Clock::now();
  Clock::time_point accept_paused_until{};

  explicit Loop(HttpServer& s)
      : server(s), setup(s.setup_), streams(EventStreams::Limits{s.setup_.max_streams, s.setup_.stall_limit}) {}

  void reply(Connection& c, const HttpReply& reply, bool with_body, Clock::time_point now) {
    c.out = response_text(reply, with_body);
    c.out_at = 0;
    c.phase = Connection::Phase::kWriting;
    c.deadline = now + setup.request_timeout;
    write_some(c, now);
  }

  void route(Connection& c, const HttpRequest& request, Clock::time_point now) {
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) return reply(c, plain(405), true, now);
    if (request.path == setup.events_path && !head) {
      if (!streams.add(c.fd, now)) return reply(c, plain(503), true, now);
      c.fd = -1;  // the stream's now
      return;
    }
    reply(c, setup.answer ? setup.answer(request) : plain(404), !head, now);
  }

  void read_some(Connection& c, Clock::time_point now) {
    char buffer[4096];
    // One byte over the limit may be read, so that in can show a head that is too long. The min
    // keeps room at 1 or more: with a limit of 8192 and 8193 bytes held it is 1. recv is thus
    // never asked for 0 bytes, whose result 0 would look like a closed client.
    const std::size_t room = setup.max_head_bytes + 1 - std::min(c.in.size(), setup.max_head_bytes);
    const ssize_t got = ::recv(c.fd, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) return close_connection(c);
    if (c.phase != Connection::Phase::kReading) return;  // after the head: a body or a pipelined request, dropped
    c.in.append(buffer, static_cast<std::size_t>(got));
    HttpRequest request;
    std::size_t used = 0;
    switch (parse_request_head(c.in, setup.max_head_bytes, request, used)) {
      case HeadResult::kNeedMore: return;
      case HeadResult::kBad: return reply(c, plain(400), true, now);
      case HeadResult::kTooLarge: return reply(c, plain(431), true, now);
      case HeadResult::kDone: return route(c, request, now);
    }
  }

  void write_some(Connection& c, Clock::time_point now) {
    while (c.out_at < c.out.size()) {
      const ssize_t sent = ::send(c.fd, c.out.data() + c.out_at, c.out.size() - c.out_at, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        c.out_at += static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      return close_connection(c);
    }
    ::shutdown(c.fd, SHUT_WR);
    // From here read_some throws away what arrives and closes at the client's end of stream or an
    // error; the deadline closes it otherwise.
    c.phase = Connection::Phase::kLingering;
    c.deadline = now + kLinger;
  }

  // Room for one more: the oldest still sending its request makes it.
  bool make_room() {
    const auto open = std::count_if(connections.begin(), connections.end(), [](const Connection& c) { return c.fd >= 0; });
    if (static_cast<std::size_t>(open) < setup.max_waiting) return true;
    // New connections go to the back and erasing keeps the order, so the first one still reading
    // is the oldest. Replies under way are not cut short: if they hold all the places, the new
    // client is closed unanswered.
    for (Connection& c : connections) {
      if (c.fd < 0 || c.phase != Connection::Phase::kReading) continue;
      close_connection(c);
      return true;
    }
    return false;
  }

  void accept_all(Clock::time_point now) {
    for (std::size_t n = 0; n < kMostAcceptsATurn; ++n) {
      const int fd = ::accept4(server.listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          accept_paused_until = now + kAcceptPause;
        return;
      }
      if (!make_room()) {
        ::close(fd);
        continue;
      }
      Connection c;
      c.fd = fd;
      c.deadline = now + setup.request_timeout;
      connections.push_back(std::move(c));
    }
  }

  int wait_ms(Clock::time_point now) const {
    Clock::time_point until = now + std::chrono::seconds(1);
    if (streams.size() > 0) until = std::min(until, next_event);
    for (const Connection& c : connections) until = std::min(until, c.deadline);
    if (accept_paused_until > now) until = std::min(until, accept_paused_until);
    // Rounded up: with 0.4 ms left, rounding down would make poll return at once, again and again,
    // until the deadline. A deadline already past gives 0.
    return static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
  }

  void run() {
    std::vector<pollfd> waits;
    while (!server.stopping_.load()) {
      const auto before = Clock::now();
      waits.clear();
      waits.push_back({server.wake_[0], POLLIN, 0});
      // poll skips a negative descriptor, so a paused listener keeps slot 1 and the connections
      // still start at slot 2.
      waits.push_back({accept_paused_until > before ? -1 : server.listen_fd_, POLLIN, 0});
      for (const Connection& c : connections)
        waits.push_back({c.fd, static_cast<short>(c.phase == Connection::Phase::kWriting ? POLLOUT : POLLIN), 0});
      const std::size_t first_stream = waits.size();
      streams.watch(waits);
      if (::poll(waits.data(), waits.size(), wait_ms(before)) < 0 && errno != EINTR) break;
      if (server.stopping_.load()) break;
      const auto now = Clock::now();

      // Runs before the connections, since route can add a stream that has no slot in waits.
      streams.serve(waits.data() + first_stream, waits.size() - first_stream, now);
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        const short events = waits[2 + i].revents;
        if (c.fd < 0) continue;
        if (events & (POLLERR | POLLNVAL)) {
          close_connection(c);
        } else if (c.phase == Connection::Phase::kWriting) {
          if (events & (POLLOUT | POLLHUP)) write_some(c, now);
        } else if (events & (POLLIN | POLLHUP)) {
          read_some(c, now);
        }
        if (c.fd >= 0 && now >= c.deadline) close_connection(c);
      }
      // Not earlier, as the loop above pairs connection i with slot 2 + i; accepting waits until
      // after it for the same reason.
      std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
      if (waits[1].revents & POLLIN) accept_all(now);

      if (streams.size() > 0 && now >= next_event && setup.event) {
        streams.publish(setup.event(), now);
        // Counted from now, so a late turn does not bring a burst of events to catch up.
        next_event = now + setup.event_interval;
      } else if (streams.size() == 0) {
        next_event = now;  // the first stream gets an event at once
      }
      server.streams_.store(streams.size());
    }
    for (Connection& c : connections) close_connection(c);
    streams.close_all();
    server.streams_.store(0);
  }
};

HttpServer::HttpServer(HttpSetup setup) : setup_(std::move(setup)) {}

HttpServer::~HttpServer() {
  // The thread must be gone before its descriptors are closed, or it could poll numbers the system
  // has since given to something else.
  stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

bool HttpServer::start(const std::string& host, int port, int& bound_port, std::string& error) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe for the web server";
    return false;
  }
  listen_fd_ = listen_tcp(host, port, bound_port, error);
  if (listen_fd_ < 0) return false;
  thread_ = std::thread([this] { Loop(*this).run(); });
  return true;
}

// Must not be called from answer or event: they run on the thread that is joined here. Before
// start it finds no pipe and no thread, and does no more than set the flag.
void HttpServer::stop() {
  if (stopping_.exchange(true)) return;
  const char byte = 1;
  if (wake_[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace sim
