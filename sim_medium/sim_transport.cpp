#include "sim_medium/sim_transport.h"

#include <cstring>

#include "driver/driver_codes.h"

namespace sim_medium {

int SimTransport::send(const uint8_t* telegram, std::size_t length, int) {
  std::vector<uint8_t> reply = sim::sim_handle(brick_, telegram, length);
  if (!reply.empty()) replies_.push_back(std::move(reply));
  return 0;
}

int SimTransport::receive(uint8_t* buffer, std::size_t capacity, int) {
  // The brick answers at once, so an empty queue means no answer is coming.
  if (replies_.empty()) return brickdrv::kTimeout;
  std::vector<uint8_t> reply = std::move(replies_.front());
  replies_.pop_front();
  if (reply.size() > capacity) return brickdrv::kReplyTooLong;
  std::memcpy(buffer, reply.data(), reply.size());
  return static_cast<int>(reply.size());
}

std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick) {
  return std::make_unique<SimTransport>(brick);
}

}  // namespace sim_medium
