// A medium that lives in memory: every telegram sent goes to an answerer, and
// the replies wait in a queue until they are received. It carries the
// in-process simulated brick, and tests and fuzzers script it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "driver/transport.h"

namespace brickdrv {

// What the transport and whoever scripts it share.
struct MemoryScript {
  // Given each telegram sent (type byte first); a reply it returns is queued.
  std::function<std::vector<uint8_t>(const uint8_t* telegram, std::size_t length)> answer;
  std::deque<std::vector<uint8_t>> replies;  // received in order, type byte first
  std::vector<std::vector<uint8_t>> sent;    // every telegram sent, when the rules keep them
  bool gone = false;                         // the link is lost: every call fails with kLinkClosed
};

struct MemoryRules {
  int reply_timeout_ms = 1000;
  bool keep_sent = false;     // a long session would grow without end
  bool drop_pending = false;  // discard_pending empties the queue (scripts queue late replies on purpose)
};

class MemoryTransport final : public Transport {
 public:
  MemoryTransport(std::shared_ptr<MemoryScript> script, MemoryRules rules)
      : script_(std::move(script)), rules_(rules) {}

  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override;
  // Never waits: an empty queue means no answer is coming (kTimeout).
  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  void discard_pending() override;
  bool gone() const override { return script_->gone; }
  int reply_timeout_ms() const override { return rules_.reply_timeout_ms; }

 private:
  std::shared_ptr<MemoryScript> script_;
  MemoryRules rules_;
};

}  // namespace brickdrv
