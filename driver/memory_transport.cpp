/*
 * Passes each telegram straight to the script's answerer and queues what comes back for receive,
 * so nothing ever waits and the time-outs go unused.
 */
#include "driver/memory_transport.h"

#include <cstring>

#include "driver/driver_codes.h"

namespace brickdrv {

int MemoryTransport::send(const uint8_t* telegram, std::size_t length, int) {
  if (script_->gone) return kLinkClosed;
  if (rules_.keep_sent) script_->sent.emplace_back(telegram, telegram + length);
  if (script_->answer) {
    std::vector<uint8_t> reply = script_->answer(telegram, length);
    // An empty answer means no reply: with nothing else queued, the next receive gives kTimeout.
    if (!reply.empty()) script_->replies.push_back(std::move(reply));
  }
  return 0;
}

int MemoryTransport::receive(uint8_t* buffer, std::size_t capacity, int) {
  if (script_->gone) return kLinkClosed;
  if (script_->replies.empty()) return kTimeout;
  std::vector<uint8_t> reply = std::move(script_->replies.front());
  script_->replies.pop_front();
  // The reply has already left the queue, so one that is too long is lost and the next receive
  // gets its successor.
  if (reply.size() > capacity) return kReplyTooLong;
  if (!reply.empty()) std::memcpy(buffer, reply.data(), reply.size());
  return static_cast<int>(reply.size());
}

int MemoryTransport::discard_pending() {
  // Clearing an empty deque still walks its blocks: once per telegram.
  if (rules_.drop_pending && !script_->replies.empty()) script_->replies.clear();
  return 0;
}

}  // namespace brickdrv
