// Server-sent event streams, many at once on one thread: each is a
// connection (plain or TLS) whose request was read elsewhere, and every event goes out to all of them
// without waiting on any. Each event carries a whole state, so a stream that
// falls behind skips events instead of growing a queue; one that takes
// nothing for a while, or hangs up, is dropped. Knows nothing of what the
// events say, so any server that polls its sockets can fan events out with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

#include "http/connection_io.h"

namespace http {

class EventStreams {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t max_streams = 1000;
    // A stream with an event on its way that takes none of it for this long
    // is dropped: its reader is gone or stuck.
    std::chrono::milliseconds stall_limit{10000};
  };

  EventStreams() = default;
  explicit EventStreams(Limits limits) : limits_(limits) {}
  ~EventStreams() { close_all(); }
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  // Takes a connection whose request asked for the stream: sends the
  // response head and the latest event. False, and the connection stays
  // the caller's, when max_streams are open.
  bool add(std::unique_ptr<ConnectionIo>& io, Clock::time_point now);
  // Sends data as one event to every stream that has taken the one before.
  void publish(std::string_view data, Clock::time_point now);

  // One entry per stream, appended to waits before a poll; serve reads the
  // same entries back after it (streams added in between are not in them).
  void watch(std::vector<pollfd>& waits) const;
  void serve(const pollfd* ready, std::size_t count, Clock::time_point now);

  std::size_t size() const { return streams_.size(); }
  void close_all();

 private:
  struct Stream {
    std::unique_ptr<ConnectionIo> io;  // null once closed
    std::string out;  // the rest of the event on its way
    std::size_t out_at = 0;
    Clock::time_point last_taken;
  };

  // Writes what the stream takes now; false when it is gone or stalled.
  bool flush(Stream& stream, Clock::time_point now) const;
  void drop_closed();

  Limits limits_;
  std::vector<Stream> streams_;
  std::string latest_;  // the last event, for a stream that comes later
};

// One event in the stream's text form: each line of data after "data: ",
// then a blank line.
std::string event_text(std::string_view data);

}  // namespace http
