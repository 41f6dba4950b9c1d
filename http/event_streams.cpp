#include "http/event_streams.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace http {

namespace {

constexpr int kSendBuffer = 8 * 1024;  // the kernel doubles it

// No length and no chunks: the body is the stream, until either side closes.
// retry: a browser that lost the stream asks again after a second.
constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/event-stream\r\n"
    "Cache-Control: no-cache\r\n"
    "Connection: close\r\n"
    "\r\n"
    "retry: 1000\n\n";

}  // namespace

std::string event_text(std::string_view data) {
  std::string text;
  for (;;) {
    const std::size_t end = data.find('\n');
    text += "data: ";
    text += data.substr(0, end);
    text += '\n';
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  return text + '\n';
}

bool EventStreams::add(int fd, Clock::time_point now) {
  if (streams_.size() >= limits_.max_streams) return false;
  // A small send buffer: a reader that stops shows as stalled soon, and a
  // thousand streams do not hold megabytes each in the kernel.
  const int send_buffer = kSendBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  Stream stream;
  stream.fd = fd;
  stream.out = std::string(kStreamHead) + latest_;
  stream.last_taken = now;
  streams_.push_back(std::move(stream));
  if (!flush(streams_.back(), now)) {
    ::close(fd);
    streams_.back().fd = -1;
    drop_closed();
  }
  return true;
}

void EventStreams::publish(std::string_view data, Clock::time_point now) {
  latest_ = event_text(data);
  for (Stream& stream : streams_) {
    if (stream.out_at < stream.out.size()) continue;  // still on an older one: this one is skipped
    stream.out = latest_;
    stream.out_at = 0;
    if (!flush(stream, now)) {
      ::close(stream.fd);
      stream.fd = -1;
    }
  }
  drop_closed();
}

void EventStreams::watch(std::vector<pollfd>& waits) const {
  for (const Stream& stream : streams_)
    waits.push_back({stream.fd, static_cast<short>(POLLIN | (stream.out_at < stream.out.size() ? POLLOUT : 0)), 0});
}

void EventStreams::serve(const pollfd* ready, std::size_t count, Clock::time_point now) {
  for (std::size_t i = 0; i < count && i < streams_.size(); ++i) {
    Stream& stream = streams_[i];
    if (ready[i].fd != stream.fd) continue;
    bool gone = (ready[i].revents & (POLLERR | POLLNVAL)) != 0;
    if (!gone && (ready[i].revents & (POLLIN | POLLHUP))) {
      // A stream's reader has nothing to say: what it sends is dropped, a
      // few kilobytes a turn; its end is the stream's end.
      char sink[4096];
      const ssize_t got = ::recv(stream.fd, sink, sizeof sink, MSG_DONTWAIT);
      gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    if (!gone) gone = !flush(stream, now);
    if (gone) {
      ::close(stream.fd);
      stream.fd = -1;
    }
  }
  drop_closed();
}

bool EventStreams::flush(Stream& stream, Clock::time_point now) const {
  while (stream.out_at < stream.out.size()) {
    const ssize_t sent = ::send(stream.fd, stream.out.data() + stream.out_at, stream.out.size() - stream.out_at,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      stream.out_at += static_cast<std::size_t>(sent);
      stream.last_taken = now;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return now - stream.last_taken < limits_.stall_limit;
    return false;
  }
  stream.last_taken = now;
  return true;
}

void EventStreams::drop_closed() {
  std::erase_if(streams_, [](const Stream& s) { return s.fd < 0; });
}

void EventStreams::close_all() {
  for (Stream& stream : streams_) ::close(stream.fd);
  streams_.clear();
}

}  // namespace http
