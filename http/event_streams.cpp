#include "http/event_streams.h"

#include <sys/socket.h>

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

bool EventStreams::add(std::unique_ptr<ConnectionIo>& io, Clock::time_point now) {
  if (streams_.size() >= limits_.max_streams) return false;
  // A small send buffer: a reader that stops shows as stalled soon, and a
  // thousand streams do not hold megabytes each in the kernel.
  const int send_buffer = kSendBuffer;
  ::setsockopt(io->fd(), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  Stream stream;
  stream.io = std::move(io);
  stream.out = std::string(kStreamHead) + latest_;
  stream.last_taken = now;
  streams_.push_back(std::move(stream));
  if (!flush(streams_.back(), now)) {
    streams_.back().io.reset();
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
    if (!flush(stream, now)) stream.io.reset();
  }
  drop_closed();
}

void EventStreams::watch(std::vector<pollfd>& waits) const {
  for (const Stream& stream : streams_) {
    const short wanted = static_cast<short>(POLLIN | (stream.out_at < stream.out.size() ? POLLOUT : 0));
    waits.push_back({stream.io->fd(), stream.io->events(wanted), 0});
  }
}

void EventStreams::serve(const pollfd* ready, std::size_t count, Clock::time_point now) {
  for (std::size_t i = 0; i < count && i < streams_.size(); ++i) {
    Stream& stream = streams_[i];
    if (!stream.io || ready[i].fd != stream.io->fd()) continue;
    bool gone = (ready[i].revents & (POLLERR | POLLNVAL)) != 0;
    if (!gone && (ready[i].revents & (stream.io->events(POLLIN) | POLLHUP))) {
      // A stream's reader has nothing to say: what it sends is dropped, a
      // few kilobytes a turn; its end is the stream's end.
      char sink[4096];
      const IoStatus got = stream.io->read(sink, sizeof sink).status;
      gone = got == IoStatus::kEnd || got == IoStatus::kFailed;
    }
    if (!gone) gone = !flush(stream, now);
    if (gone) stream.io.reset();
  }
  drop_closed();
}

bool EventStreams::flush(Stream& stream, Clock::time_point now) const {
  while (stream.out_at < stream.out.size()) {
    const IoResult sent = stream.io->write(stream.out.data() + stream.out_at, stream.out.size() - stream.out_at);
    if (sent.status == IoStatus::kWait) return now - stream.last_taken < limits_.stall_limit;
    if (sent.status != IoStatus::kDone) return false;
    stream.out_at += sent.bytes;
    stream.last_taken = now;
  }
  stream.last_taken = now;
  return true;
}

void EventStreams::drop_closed() {
  std::erase_if(streams_, [](const Stream& s) { return !s.io; });
}

void EventStreams::close_all() { streams_.clear(); }

}  // namespace http
