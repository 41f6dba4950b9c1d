// Event streams served apart from the requests: a thread of their own polls
// them and sends each event, so hundreds of open streams (and their readers,
// slow or gone) never hold up a request, nor a request the streams. The
// server that read a stream's request hands its connection over here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/event_streams.h"

namespace http {

class EventStreamsThread {
 public:
  struct Setup {
    EventStreams::Limits limits;
    // The next event's data, asked once an interval while a stream is open
    // (on this thread only); the first stream to open gets one at once.
    std::function<std::string()> event;
    std::chrono::milliseconds interval{100};
  };

  explicit EventStreamsThread(Setup setup);
  ~EventStreamsThread();  // stops
  EventStreamsThread(const EventStreamsThread&) = delete;
  EventStreamsThread& operator=(const EventStreamsThread&) = delete;

  bool start(std::string& error);
  // Takes a connection whose request asked for a stream; false, and the
  // connection stays the caller's, when the limit of streams is reached.
  bool add(std::unique_ptr<ConnectionIo>& io);
  // Streams open or on their way to open.
  std::size_t size() const;
  // Ends the thread at once and closes every stream; safe to call twice.
  void stop();

 private:
  void run();

  Setup setup_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<ConnectionIo>> incoming_;  // handed over, not yet taken by the thread
  std::size_t open_ = 0;       // streams the thread holds, as of its last turn
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace http
