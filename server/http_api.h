// The brick over HTTP: a JSON API (info, sensors, motors, files, programs,
// mailboxes), a stream of readings as server-sent events, and the
// dashboard page, all taking turns on the brick with every other client
// (each browser its own turn, browser_turns.h).
// Motors started here run only while their controller is there: without a
// heartbeat or a command for a second they stop (motor_watchdog.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/brick_turns.h"

namespace http {
class TlsContext;
}

namespace server {

struct HttpApiSettings {
  // "" : loopback only, no token asked. Else every request carries it: a
  // cookie the page gets from ?token=, or "Authorization: Bearer TOKEN".
  std::string token;
  std::size_t max_clients = 32;        // connections reading or waiting for an answer
  std::size_t max_streams = 1000;      // event streams, served apart from the requests
  std::size_t max_upload_bytes = 256 * 1024;
  std::chrono::milliseconds wrong_token_delay{1000};
  std::chrono::milliseconds heartbeat_limit{1000};
  std::chrono::milliseconds reading_interval{100};  // 10 readings a second
  // An event stream that takes nothing of an event this long is dropped.
  std::chrono::milliseconds stream_stall_limit{10000};
  std::shared_ptr<const http::TlsContext> tls;      // set: HTTPS, and the cookie is Secure
};

class HttpApi {
 public:
  HttpApi(BrickTurns& turns, HttpApiSettings settings, std::function<void(const std::string&)> log,
          std::function<void()> lost = {});
  ~HttpApi();
  HttpApi(const HttpApi&) = delete;
  HttpApi& operator=(const HttpApi&) = delete;

  bool start(const std::string& host, int port, int& bound_port, std::string& error);
  // Ends serving; stops every motor the page or API started first.
  void stop();
  // Event streams open now.
  std::size_t streams() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace server
