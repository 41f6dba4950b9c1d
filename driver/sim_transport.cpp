#include "driver/sim_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "driver/driver_codes.h"

namespace brickdrv {

int SimTransport::send(const uint8_t* telegram, std::size_t length, int) {
  const auto arrived = sim::ReplyPacer::Clock::now();
  std::vector<uint8_t> reply = sim::sim_handle(brick_, telegram, length);
  if (!reply.empty()) replies_.push_back({pacer_.reply_due(arrived), std::move(reply)});
  return 0;
}

int SimTransport::receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  // The brick answers at once, so an empty queue means no answer is coming.
  if (replies_.empty()) return kTimeout;
  if (pacer_.delays()) {
    const auto give_up = sim::ReplyPacer::Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::this_thread::sleep_until(std::min(replies_.front().due, give_up));
    if (sim::ReplyPacer::Clock::now() < replies_.front().due) return kTimeout;
  }
  std::vector<uint8_t> reply = std::move(replies_.front().bytes);
  replies_.pop_front();
  if (reply.size() > capacity) return kReplyTooLong;
  std::memcpy(buffer, reply.data(), reply.size());
  return static_cast<int>(reply.size());
}

std::unique_ptr<Transport> make_sim_transport(sim::SimBrick& brick) {
  return std::make_unique<SimTransport>(brick);
}

}  // namespace brickdrv
