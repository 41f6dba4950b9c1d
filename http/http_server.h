// A small HTTP server for pages that show a live state: plain GET requests
// answered at once on its thread, and one path that opens a server-sent
// event stream, served on a thread of their own (EventStreamsThread) as many
// at once as its limit allows. Nothing waits
// on a client: every socket is non-blocking and polled, every request is
// bounded in bytes and time, so silent or slow clients hold up no one and
// stop() ends it at once. Answers run on the server's thread and must be quick.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/http_request.h"

namespace http {

class EventStreamsThread;
class TlsContext;

struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers = {};  // more header lines (Set-Cookie, ...)
};

// Hands a reply to the server from any thread, at most once.
using HttpRespond = std::function<void(HttpReply)>;

struct HttpSetup {
  // Every GET or HEAD but the events path; a reply of status 404 for a path
  // it does not know.
  std::function<HttpReply(const HttpRequest&)> answer;
  // Instead of answer: takes the request and replies later, from any
  // thread, through respond (an API whose answers wait for a device).
  std::function<void(const HttpRequest&, HttpRespond respond)> answer_later;
  // POST, PUT and DELETE reach the answer too (else 405), with a body of at
  // most max_body_bytes (a longer one is refused with 413 unread).
  bool allow_changes = false;
  std::size_t max_body_bytes = 0;
  // Asked before a stream opens; a reply of status other than 200 refuses it.
  std::function<HttpReply(const HttpRequest&)> admit_stream;
  // How long a later answer may take before the client gets 503.
  std::chrono::milliseconds answer_timeout{60000};
  std::string events_path = "/events";
  // The next event's data, asked once an interval while a stream is open,
  // on the streams' thread (so beside the answers: it takes its own locks).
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
  // Set: every connection is HTTPS, its handshake within request_timeout.
  std::shared_ptr<const TlsContext> tls;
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
  std::size_t streams() const;

 private:
  struct Loop;
  void run();
  // Later answers on their way to the loop; shared with every respond, which
  // may outlive the server.
  struct Later;

  HttpSetup setup_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::unique_ptr<EventStreamsThread> streams_;
  std::thread thread_;
  std::shared_ptr<Later> later_;
};

}  // namespace http
