// A small HTTP server on one thread for pages that show a live state: plain
// GET requests answered at once, and one path that opens a server-sent event
// stream (EventStreams), as many at once as its limit allows. Nothing waits
// on a client: every socket is non-blocking and polled, every request is
// bounded in bytes and time, so silent or slow clients hold up no one and
// stop() ends it at once. Answers run on the server's thread and must be quick.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "sim/view/http_request.h"

namespace sim {

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;
};

struct HttpSetup {
  // Every GET or HEAD but the events path; a reply of status 404 for a path
  // it does not know.
  std::function<HttpReply(const HttpRequest&)> answer;
  std::string events_path = "/events";
  // The next event's data, asked once an interval while a stream is open.
  std::function<std::string()> event;
  std::chrono::milliseconds event_interval{100};
  std::size_t max_streams = 1000;
  // Connections whose request is being read or answered: one beyond them
  // pushes out the oldest still sending its request.
  std::size_t max_waiting = 256;
  std::size_t max_head_bytes = 8192;
  // To send the request head, and again to take the reply.
  std::chrono::milliseconds request_timeout{5000};
  std::chrono::milliseconds stall_limit{10000};  // see EventStreams::Limits
};

class HttpServer {
 public:
  explicit HttpServer(HttpSetup setup);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on host:port (0: any free port, written to bound_port) and
  // serves on a thread of its own. A port taken by another program is
  // refused, with the system's reason in error.
  bool start(const std::string& host, int port, int& bound_port, std::string& error);
  // Ends serving at once and closes every connection; safe to call twice.
  void stop();

  // Event streams open now.
  std::size_t streams() const { return streams_.load(); }

 private:
  struct Loop;
  void run();

  HttpSetup setup_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> streams_{0};
  std::thread thread_;
};

}  // namespace sim
