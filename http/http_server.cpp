/*
 * Serves HTTP/1.x on one thread that polls a wake pipe, the listening socket and the open
 * connections. A connection is read until its head and body are in, then answered at once or
 * through a callback that may come later from another thread; the reply is written, our side is
 * shut and the client gets a moment to close. A request for the events path leaves the loop
 * instead and is handed to the streams thread. Only Later is shared with answering threads, under
 * its mutex, and a byte in the pipe tells the loop to look there.
 */
#include "http/http_server.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "protocol/tcp_listen.h"
#include "http/connection_io.h"
#include "http/event_streams_thread.h"
#include "http/tls_context.h"

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// After the reply a client gets this long to close its side, so that closing
// ours with its bytes unread does not reset the connection under the reply.
constexpr auto kLinger = std::chrono::milliseconds(1000);
// A full table (EMFILE) leaves the listening socket readable: look again later.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Bounds one turn, so a flood of clients cannot keep the open connections from being served; the
// listening socket stays readable and the next poll returns for the rest.
constexpr std::size_t kMostAcceptsATurn = 64;

// A status not listed goes out with its own number but with the reason text of 500.
const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 502: return "Bad Gateway";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::string response_text(const HttpReply& reply, bool with_body, bool changes) {
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  text += "Content-Type: " + (reply.content_type.empty() ? std::string("text/plain; charset=utf-8") : reply.content_type) +
          "\r\n";
  // Counts the body even when it is left out, since a reply to HEAD announces the length a GET
  // would get.
  text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  if (reply.status == 405) text += changes ? "Allow: GET, HEAD, POST, PUT, DELETE\r\n" : "Allow: GET, HEAD\r\n";
  for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
  text += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
  if (with_body) text += reply.body;
  return text;
}

HttpReply plain(int status) { return {status, "", std::string(reason_of(status)) + "\n"}; }

// A connection from accept until its reply is out (or it became a stream).
struct Connection {
  // The usual path runs from top to bottom. kAnswering is entered only with answer_later, and a
  // refusal goes to kWriting straight from kReading.
  enum class Phase { kReading, kBody, kAnswering, kWriting, kLingering };
  std::unique_ptr<ConnectionIo> io;  // null once closed
  // Later answers find their connection by this number, because the vector moves its elements when
  // it grows or drops closed ones.
  std::uint64_t id = 0;
  Phase phase = Phase::kReading;
  HttpRequest request;  // its head once read, while the body comes
  std::size_t body_length = 0;
  std::string in;
  std::string out;
  std::size_t out_at = 0;
  // Set at accept and not extended by arriving bytes, so handshake, head and body share one
  // request_timeout. The reply, the wait for an answer and the lingering each set a new one.
  Clock::time_point deadline;
};

void close_connection(Connection& c) { c.io.reset(); }

}  // namespace

// Where answers from other threads wait for the loop. Callbacks hold only a weak_ptr, so one that
// fires after the server is gone finds nothing and returns. The mutex guards replies and closed;
// wake_fd is set before the loop's thread starts.
struct HttpServer::Later {
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, HttpReply>> replies;
  int wake_fd = -1;
  bool closed = false;
};

struct HttpServer::Loop {
  HttpServer& server;
  const HttpSetup& setup;
  EventStreamsThread& streams;
  std::vector<Connection> connections;
  Clock::time_point accept_paused_until{};
  std::uint64_t next_id = 1;

  explicit Loop(HttpServer& s)
      : server(s), setup(s.setup_), streams(*s.streams_) {}

  // Tries to write at once rather than wait for the next poll. On return c may already be
  // lingering or closed, so callers do nothing more with it.
  void reply(Connection& c, const HttpReply& reply, bool with_body, Clock::time_point now) {
    c.out = response_text(reply, with_body, setup.allow_changes);
    c.out_at = 0;
    c.phase = Connection::Phase::kWriting;
    c.deadline = now + setup.request_timeout;
    write_some(c, now);
  }

  static bool changing(const std::string& method) { return method == "POST" || method == "PUT" || method == "DELETE"; }

  void route(Connection& c, const HttpRequest& request, Clock::time_point now) {
    const bool head = request.method == "HEAD";
    const bool change = changing(request.method);
    if (request.method != "GET" && !head && !(change && setup.allow_changes)) return reply(c, plain(405), true, now);
    if (request.path == setup.events_path && request.method == "GET") {
      if (setup.admit_stream) {
        HttpReply refusal = setup.admit_stream(request);
        if (refusal.status != 200) return reply(c, refusal, true, now);
      }
      // On success c.io is null and the emptied entry is erased at the end of the turn; on refusal
      // c still owns its socket and can send the 503.
      if (!streams.add(c.io)) return reply(c, plain(503), true, now);
      return;  // the connection is the stream's now
    }
    const long long length = announced_body_length(request);
    if (length < 0) return reply(c, plain(411), true, now);
    // A body on a method that changes nothing is refused here whatever its size. A POST without
    // Content-Length counts as length 0 and goes on.
    if (length > 0 && (!change || static_cast<unsigned long long>(length) > setup.max_body_bytes))
      return reply(c, plain(413), true, now);
    c.request = request;
    c.body_length = static_cast<std::size_t>(length);
    c.phase = Connection::Phase::kBody;
    // Called right away because the body may have come along with the head, or be empty; then no
    // further bytes would arrive to trigger it.
    body_arrived(c, now);
  }

  // Once the whole body is in, the request goes to its answer.
  void body_arrived(Connection& c, Clock::time_point now) {
    if (c.in.size() < c.body_length) return;
    c.request.body = c.in.substr(0, c.body_length);
    c.in.clear();
    const bool head = c.request.method == "HEAD";
    if (!setup.answer_later) return reply(c, setup.answer ? setup.answer(c.request) : plain(404), !head, now);
    c.phase = Connection::Phase::kAnswering;
    c.deadline = now + setup.answer_timeout;
    std::weak_ptr<Later> later = server.later_;
    const std::uint64_t id = c.id;
    // The callback only queues its answer, so it may run on any thread, or even before
    // answer_later returns; the loop picks it up in take_later_answers.
    setup.answer_later(c.request, [later, id](HttpReply answer) {
      const std::shared_ptr<Later> to = later.lock();
      if (!to) return;
      std::lock_guard lock(to->mutex);
      // The flag is checked and the byte written under one lock. stop() sets closed under the same
      // lock, so the pipe cannot be closed in the middle of this.
      if (to->closed) return;
      to->replies.emplace_back(id, std::move(answer));
      const char byte = 1;
      [[maybe_unused]] const ssize_t ignored = ::write(to->wake_fd, &byte, 1);
    });
  }

  void take_later_answers(Clock::time_point now) {
    std::vector<std::pair<std::uint64_t, HttpReply>> replies;
    {
      std::lock_guard lock(server.later_->mutex);
      // Swapped out so that answering threads are not held up while replies are written to
      // sockets.
      replies.swap(server.later_->replies);
    }
    for (auto& [id, answer] : replies) {
      for (Connection& c : connections) {
        // An answer whose connection has closed, or has already had its 503 for lateness, matches
        // nothing and is dropped; so is a second answer to the same request.
        if (c.id != id || !c.io || c.phase != Connection::Phase::kAnswering) continue;
        reply(c, answer, c.request.method != "HEAD", now);
        break;
      }
    }
  }

  void read_some(Connection& c, Clock::time_point now) {
    char buffer[4096];
    const std::size_t limit = c.phase == Connection::Phase::kBody ? c.body_length : setup.max_head_bytes + 1;
    // With a body of 10000 bytes and 9000 in, room is 1000 and no more is asked for. At least 1
    // byte is requested even without room, because a recv of size 0 returns 0 and would look like
    // the peer's end.
    const std::size_t room = limit - std::min(c.in.size(), limit);
    const IoResult got = c.io->read(buffer, std::max<std::size_t>(1, std::min(room, sizeof buffer)));
    if (got.status == IoStatus::kWait) return;
    // For a lingering connection the peer's end is the normal finish.
    if (got.status != IoStatus::kDone) return close_connection(c);
    // After the request: a pipelined one, dropped.
    if (c.phase != Connection::Phase::kReading && c.phase != Connection::Phase::kBody) return;
    c.in.append(buffer, got.bytes);
    if (c.phase == Connection::Phase::kBody) {
      if (c.in.size() > c.body_length) c.in.resize(c.body_length);
      return body_arrived(c, now);
    }
    // The whole buffer is parsed anew after each read, into a fresh request, so nothing from an
    // incomplete attempt remains.
    HttpRequest request;
    std::size_t used = 0;
    switch (parse_request_head(c.in, setup.max_head_bytes, request, used)) {
      case HeadResult::kNeedMore: return;
      case HeadResult::kBad: return reply(c, plain(400), true, now);
      case HeadResult::kTooLarge: return reply(c, plain(431), true, now);
      case HeadResult::kDone:
        c.in.erase(0, used);  // what came after the head: the body's first bytes
        return route(c, request, now);
    }
  }

  void write_some(Connection& c, Clock::time_point now) {
    while (c.out_at < c.out.size()) {
      const IoResult sent = c.io->write(c.out.data() + c.out_at, c.out.size() - c.out_at);
      if (sent.status == IoStatus::kWait) return;
      if (sent.status != IoStatus::kDone) return close_connection(c);
      c.out_at += sent.bytes;
    }
    c.io->end_writing();
    c.phase = Connection::Phase::kLingering;
    c.deadline = now + kLinger;
  }

  enum class Room { kMade, kNotYet, kNone };
  // Room for one more: the oldest still sending its request makes it, unless
  // it came in this turn (from first_new on) and has not been read once.
  Room make_room(std::uint64_t first_new) {
    // Entries closed earlier in this turn are still in the list without a socket and must not
    // count.
    const auto open = std::count_if(connections.begin(), connections.end(), [](const Connection& c) { return c.io != nullptr; });
    if (static_cast<std::size_t>(open) < setup.max_waiting) return Room::kMade;
    bool fresh = false;
    // Connections are appended as they are accepted, so the first match is the oldest. Those being
    // answered, written or lingering are not pushed out; when they fill the table, the new client
    // is closed instead.
    for (Connection& c : connections) {
      if (!c.io || (c.phase != Connection::Phase::kReading && c.phase != Connection::Phase::kBody)) continue;
      if (c.id >= first_new) {
        fresh = true;
        continue;
      }
      close_connection(c);
      return Room::kMade;
    }
    return fresh ? Room::kNotYet : Room::kNone;
  }

  void accept_all(Clock::time_point now) {
    // A burst of clients (a page's event streams) must not push out its own
    // first ones before their requests are read.
    const std::uint64_t first_new = next_id;
    for (std::size_t n = 0; n < kMostAcceptsATurn; ++n) {
      const int fd = ::accept4(server.listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        // Any other error ends the turn without a pause; an empty backlog (EAGAIN) is the ordinary
        // case.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          accept_paused_until = now + kAcceptPause;
        return;
      }
      const Room room = make_room(first_new);
      if (room == Room::kNone) {
        ::close(fd);
        continue;
      }
      Connection c;
      // Over TLS the handshake comes first, within the time for the head.
      c.io = setup.tls ? setup.tls->accept(fd) : std::make_unique<ConnectionIo>(fd);
      if (!c.io) continue;
      c.id = next_id++;
      c.deadline = now + setup.request_timeout;
      connections.push_back(std::move(c));
      // One over the limit until the next turn reads them; the rest wait in the backlog.
      if (room == Room::kNotYet) return;
    }
  }

  // Bytes TLS has taken off the socket already: the poll will not tell.
  static bool readable_now(const Connection& c) {
    return c.io && (c.phase == Connection::Phase::kReading || c.phase == Connection::Phase::kBody) && c.io->pending();
  }

  int wait_ms(Clock::time_point now) const {
    // Sleeps a second at most, less when a deadline or the end of an accept pause comes sooner,
    // and not at all when TLS holds bytes to read.
    Clock::time_point until = now + std::chrono::seconds(1);
    for (const Connection& c : connections) until = std::min(until, readable_now(c) ? now : c.deadline);
    if (accept_paused_until > now) until = std::min(until, accept_paused_until);
    return static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
  }

  void run() {
    std::vector<pollfd> waits;
    while (!server.stopping_.load()) {
      const auto before = Clock::now();
      waits.clear();
      waits.push_back({server.wake_[0], POLLIN, 0});
      // During a pause the entry is -1, which poll skips; the socket stays readable while
      // descriptors are short and would make the loop spin.
      waits.push_back({accept_paused_until > before ? -1 : server.listen_fd_, POLLIN, 0});
      for (const Connection& c : connections) {
        // A connection waiting for its answer is not read: its next bytes wait.
        const short wanted = c.phase == Connection::Phase::kWriting     ? POLLOUT
                             : c.phase == Connection::Phase::kAnswering ? 0
                                                                        : POLLIN;
        // One pushed out to make room is still in the list: poll skips -1.
        waits.push_back(c.io ? pollfd{c.io->fd(), c.io->events(wanted), 0} : pollfd{-1, 0, 0});
      }
      if (::poll(waits.data(), waits.size(), wait_ms(before)) < 0 && errno != EINTR) break;
      if (server.stopping_.load()) break;
      const auto now = Clock::now();
      if (waits[0].revents & POLLIN) {
        char drain[64];
        while (::read(server.wake_[0], drain, sizeof drain) > 0) {
        }
      }
      take_later_answers(now);

      // Connections are neither added nor erased between building waits and the end of this loop,
      // so waits[2 + i] belongs to connections[i]. Closing one only empties its io.
      for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        const short events = waits[2 + i].revents;
        if (!c.io) continue;
        if (events & (POLLERR | POLLNVAL)) {
          close_connection(c);
        } else if (c.phase == Connection::Phase::kWriting) {
          // POLLIN counts as well, since TLS may have to read before it can write.
          if (events & (POLLOUT | POLLIN | POLLHUP)) write_some(c, now);
        } else if ((events & (POLLIN | POLLOUT | POLLHUP)) || readable_now(c)) {
          read_some(c, now);
        }
        // Checked after the reads and writes, so one that got its whole request in this turn
        // already has a new deadline.
        if (c.io && now >= c.deadline) {
          if (c.phase == Connection::Phase::kAnswering) reply(c, plain(503), true, now);
          else close_connection(c);
        }
      }
      std::erase_if(connections, [](const Connection& c) { return !c.io; });
      // Comes last because it appends to connections, and after the erase so that finished ones
      // have made room.
      if (waits[1].revents & POLLIN) accept_all(now);
    }
    for (Connection& c : connections) close_connection(c);
  }
};

// setup_ is moved into first and then read for the streams, which relies on its being declared
// before streams_ in the class.
HttpServer::HttpServer(HttpSetup setup)
    : setup_(std::move(setup)),
      streams_(std::make_unique<EventStreamsThread>(EventStreamsThread::Setup{
          {setup_.max_streams, setup_.stall_limit}, setup_.event, setup_.event_interval})),
      later_(std::make_shared<Later>()) {}

HttpServer::~HttpServer() {
  stop();
  {
    std::lock_guard lock(later_->mutex);
    later_->closed = true;
  }
  // The loop polls these descriptors, so they are closed only after stop() has joined it.
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

bool HttpServer::start(const std::string& host, int port, int& bound_port, std::string& error) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe for the web server";
    return false;
  }
  later_->wake_fd = wake_[1];
  listen_fd_ = wire::listen_tcp(host, port, bound_port, error);
  // On a failure the descriptors already opened stay in the members, and the destructor closes
  // them.
  if (listen_fd_ < 0) return false;
  if (!streams_->start(error)) return false;
  thread_ = std::thread([this] { Loop(*this).run(); });
  return true;
}

void HttpServer::stop() {
  if (stopping_.exchange(true)) return;
  {
    // No later answer writes to the pipe once it may close.
    std::lock_guard lock(later_->mutex);
    later_->closed = true;
  }
  const char byte = 1;
  if (wake_[1] >= 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
  }
  // The loop ends before the streams do: it is what hands connections over, so none can follow
  // once the streams are stopped.
  if (thread_.joinable()) thread_.join();
  streams_->stop();
}

std::size_t HttpServer::streams() const { return streams_->size(); }

}  // namespace http
