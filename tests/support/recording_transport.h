// A transport for tests: it records every telegram the driver sends and
// answers from a script, from a simulated brick, or not at all.
#pragma once

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "driver/driver_codes.h"
#include "driver/transport.h"
#include "link/brick_connection.h"
#include "sim/sim_brick.h"

namespace testing_support {

struct TransportScript {
  std::vector<std::vector<uint8_t>> sent;     // telegrams, type byte first
  std::deque<std::vector<uint8_t>> replies;   // given in order, type byte first
  sim::SimBrick* brick = nullptr;             // when set, the brick answers instead
  bool gone = false;
};

class RecordingTransport final : public brickdrv::Transport {
 public:
  explicit RecordingTransport(std::shared_ptr<TransportScript> script) : script_(std::move(script)) {}

  int send(const uint8_t* telegram, std::size_t length, int) override {
    if (script_->gone) return brickdrv::kLinkClosed;
    script_->sent.emplace_back(telegram, telegram + length);
    if (script_->brick) {
      auto reply = sim::sim_handle(*script_->brick, telegram, length);
      if (!reply.empty()) script_->replies.push_back(std::move(reply));
    }
    return 0;
  }

  int receive(uint8_t* buffer, std::size_t capacity, int) override {
    if (script_->gone) return brickdrv::kLinkClosed;
    if (script_->replies.empty()) return brickdrv::kTimeout;  // stores no reply
    auto reply = std::move(script_->replies.front());
    script_->replies.pop_front();
    if (reply.size() > capacity) return brickdrv::kReplyTooLong;
    if (!reply.empty()) std::memcpy(buffer, reply.data(), reply.size());
    return static_cast<int>(reply.size());
  }

  bool gone() const override { return script_->gone; }
  int reply_timeout_ms() const override { return 10; }

 private:
  std::shared_ptr<TransportScript> script_;
};

// A connection whose device talks to the script. Release with link_close.
inline std::shared_ptr<TransportScript> attach_recording(BrickConnection& link, sim::SimBrick* brick = nullptr) {
  auto script = std::make_shared<TransportScript>();
  script->brick = brick;
  link_init(link);
  link.device = new brickdrv::DriverDevice(std::make_unique<RecordingTransport>(script), "TEST::NXT::0");
  return script;
}

}  // namespace testing_support
