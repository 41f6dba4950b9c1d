// The brick sharing endpoint: clients connect over TCP and talk to the one
// brick in length-framed telegrams, exactly as to a brick on a TCP link
// (tarvik's tcp: entry, tarvik-sim). Every telegram goes through the brick's
// turns (brick_turns.h), on this endpoint's own thread while nobody else's
// call waits, and its reply back to the client that sent it. One
// thread polls every socket; nothing waits on a client: one that sends
// nothing whole for a while, or reads none of its replies, is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/brick_turns.h"

namespace server {

struct FramingLimits {
  std::size_t max_clients = 32;
  // Replies a client has not read yet, in bytes; beyond it the client goes.
  std::size_t max_unread = 4096;
  // The token every connection must send first ("" : none asked, and the
  // byte stream is exactly a brick's). See access_line.h.
  std::string token;
  std::chrono::milliseconds token_timeout{5000};
  std::chrono::milliseconds wrong_token_delay{1000};
  // A client that sends a telegram's first bytes but not the rest this long.
  std::chrono::milliseconds frame_timeout{5000};
};

class FramingEndpoint {
 public:
  // log hears who came and went and every refusal (without a line end);
  // lost is told once when the brick no longer answers at all.
  FramingEndpoint(BrickTurns& turns, FramingLimits limits, std::function<void(const std::string&)> log,
                  std::function<void()> lost = {});
  ~FramingEndpoint();
  FramingEndpoint(const FramingEndpoint&) = delete;
  FramingEndpoint& operator=(const FramingEndpoint&) = delete;

  // Listens on host:port (0: any free one, written to bound_port) and serves
  // on a thread of its own; a taken port is refused with the reason.
  bool start(const std::string& host, int port, int& bound_port, std::string& error);
  void stop();  // closes every connection at once; safe to call twice

  std::size_t clients() const { return clients_.load(); }

 private:
  struct Client;
  struct Done {
    std::uint64_t client;
    std::vector<std::uint8_t> reply;
  };
  void run();
  void finished(std::uint64_t client, std::vector<std::uint8_t> reply);
  // The brick's reply to one telegram (none to a telegram that asks none).
  std::vector<std::uint8_t> call_brick(tarvik::Brick& brick, const std::vector<std::uint8_t>& telegram);
  void wake();

  BrickTurns& turns_;
  FramingLimits limits_;
  std::function<void(const std::string&)> log_;
  std::function<void()> lost_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> clients_{0};
  std::mutex done_mutex_;
  std::vector<Done> done_;  // replies the brick's thread hands to the loop
  std::thread thread_;
};

}  // namespace server
