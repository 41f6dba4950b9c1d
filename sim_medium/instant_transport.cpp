#include "sim_medium/instant_transport.h"

#include <array>
#include <cstring>

#include "driver/driver_codes.h"
#include "protocol/wire_constants.h"

namespace sim_medium {

namespace {

// The brick answers at once, so a reply still waiting at the next exchange
// is stale (discard_pending drops it). A caller that sends without ever
// receiving finds the last few replies; older ones are dropped.
class InstantTransport final : public brickdrv::Transport {
 public:
  explicit InstantTransport(std::shared_ptr<SimConnection> connection) : connection_(std::move(connection)) {}

  int send(const uint8_t* telegram, std::size_t length, int) override {
    Reply& slot = slots_[(first_ + waiting_) % kSlots];
    {
      const auto hold = connection_->held();
      slot.length = sim::sim_handle_into(connection_->brick, telegram, length, connection_->client, slot.bytes);
    }
    if (slot.length == 0) return 0;
    if (waiting_ < kSlots) ++waiting_;
    else first_ = (first_ + 1) % kSlots;  // the oldest made room
    return 0;
  }

  // Never waits: nothing waiting means no answer is coming.
  int receive(uint8_t* buffer, std::size_t capacity, int) override {
    if (waiting_ == 0) return brickdrv::kTimeout;
    const Reply& reply = slots_[first_];
    first_ = (first_ + 1) % kSlots;
    --waiting_;
    if (reply.length > capacity) return brickdrv::kReplyTooLong;
    std::memcpy(buffer, reply.bytes, reply.length);
    return static_cast<int>(reply.length);
  }

  int discard_pending() override {
    waiting_ = 0;
    return 0;
  }
  bool gone() const override { return false; }  // the brick in this process never leaves
  int reply_timeout_ms() const override { return 1000; }

 private:
  struct Reply {
    uint8_t bytes[wire::kMaxTelegram];
    std::size_t length = 0;
  };
  static constexpr std::size_t kSlots = 4;
  std::shared_ptr<SimConnection> connection_;
  std::array<Reply, kSlots> slots_;
  std::size_t first_ = 0;    // the oldest waiting reply
  std::size_t waiting_ = 0;
};

}  // namespace

std::unique_ptr<brickdrv::Transport> make_instant_transport(std::shared_ptr<SimConnection> connection) {
  return std::make_unique<InstantTransport>(std::move(connection));
}

}  // namespace sim_medium
