#include "sim_medium/sim_transport.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "driver/driver_codes.h"
#include "driver/memory_transport.h"
#include "driver/paced_transport.h"
#include "sim/link_latency.h"

namespace sim_medium {

namespace {

using sim::ReplyPacer;

// The in-memory link with the brick's link latency: each queued reply is
// held until the instant the pacer gives it.
class DelayedTransport final : public brickdrv::Transport {
 public:
  DelayedTransport(std::shared_ptr<brickdrv::MemoryScript> script, std::unique_ptr<brickdrv::Transport> inner,
                   sim::LinkLatency latency)
      : script_(std::move(script)), inner_(std::move(inner)), pacer_(latency) {}

  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override {
    const auto arrived = ReplyPacer::Clock::now();
    const std::size_t queued = script_->replies.size();
    const int result = inner_->send(telegram, length, timeout_ms);
    if (script_->replies.size() > queued) due_.push_back(pacer_.reply_due(arrived));
    return result;
  }

  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    if (!due_.empty()) {
      const auto give_up = ReplyPacer::Clock::now() + std::chrono::milliseconds(timeout_ms);
      std::this_thread::sleep_until(std::min(due_.front(), give_up));
      if (ReplyPacer::Clock::now() < due_.front()) return brickdrv::kTimeout;
      due_.pop_front();
    }
    return inner_->receive(buffer, capacity, timeout_ms);
  }

  void discard_pending() override {
    inner_->discard_pending();
    due_.resize(std::min(due_.size(), script_->replies.size()));
  }
  bool gone() const override { return inner_->gone(); }
  int reply_timeout_ms() const override { return inner_->reply_timeout_ms(); }

 private:
  std::shared_ptr<brickdrv::MemoryScript> script_;
  std::unique_ptr<brickdrv::Transport> inner_;
  ReplyPacer pacer_;
  std::deque<ReplyPacer::Clock::time_point> due_;  // one per queued reply
};

}  // namespace

std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick) {
  auto script = std::make_shared<brickdrv::MemoryScript>();
  script->answer = [&brick](const uint8_t* telegram, std::size_t length) {
    return sim::sim_handle(brick, telegram, length);
  };
  // The brick answers at once, so a reply still queued at the next send is stale.
  auto link = std::make_unique<brickdrv::MemoryTransport>(script, brickdrv::MemoryRules{.drop_pending = true});
  // The in-process brick is paced like a TCP entry: only when asked.
  if (brick.latency.reply_ms == 0) return brickdrv::pace(std::move(link), brickdrv::turn_around_ms(0));
  return brickdrv::pace(std::make_unique<DelayedTransport>(std::move(script), std::move(link), brick.latency),
                        brickdrv::turn_around_ms(0));
}

}  // namespace sim_medium
