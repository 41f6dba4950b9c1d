#include "sim_medium/sim_transport.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "driver/driver_codes.h"
#include "driver/memory_transport.h"
#include "driver/paced_transport.h"
#include "driver/stop_flag.h"
#include "sim/link_latency.h"
#include "sim_medium/instant_transport.h"
#include "sim_medium/sim_connection.h"

namespace sim_medium {

namespace {

using sim::ReplyPacer;

// The in-memory link with the brick's link model: each queued reply is
// held until the instant the pacer gives it, a telegram that comes while the
// link turns around never reaches the brick, and a brick whose sleep timer
// ran out is a link that is gone.
class ModelledTransport final : public brickdrv::Transport {
 public:
  ModelledTransport(sim::SimBrick& brick, std::mutex* lock, std::shared_ptr<brickdrv::MemoryScript> script,
                    std::unique_ptr<brickdrv::Transport> inner)
      : brick_(brick), lock_(lock), script_(std::move(script)), inner_(std::move(inner)), pacer_(brick.latency) {}

  int send(const uint8_t* telegram, std::size_t length, int timeout_ms) override {
    if (switched_off()) return brickdrv::kLinkClosed;
    const auto arrived = ReplyPacer::Clock::now();
    if (!pacer_.takes(arrived)) {
      const auto hold = held();
      sim::sim_drop(brick_, telegram, length);
      return 0;  // gone on the air: the sender cannot tell
    }
    const std::size_t queued = script_->replies.size();
    const int result = inner_->send(telegram, length, timeout_ms);
    if (script_->replies.size() > queued) due_.push_back(pacer_.reply_due(arrived));
    return result;
  }

  int receive(uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    if (switched_off()) return brickdrv::kLinkClosed;
    if (!due_.empty()) {
      const auto give_up = ReplyPacer::Clock::now() + std::chrono::milliseconds(timeout_ms);
      const auto until = std::min(due_.front(), give_up);
      if (stop_) {
        if (!stop_->sleep_until(until)) return brickdrv::kInterrupted;
      } else {
        std::this_thread::sleep_until(until);
      }
      if (ReplyPacer::Clock::now() < due_.front()) return brickdrv::kTimeout;
      due_.pop_front();
    }
    return inner_->receive(buffer, capacity, timeout_ms);
  }

  int discard_pending() override {
    const int result = inner_->discard_pending();
    due_.resize(std::min(due_.size(), script_->replies.size()));
    return result;
  }
  bool gone() const override { return inner_->gone(); }
  int reply_timeout_ms() const override { return inner_->reply_timeout_ms(); }
  void attach(const brickdrv::StopFlag* stop, const brickdrv::DriverContext* context) override {
    Transport::attach(stop, context);
    inner_->attach(stop, context);
  }

 private:
  std::unique_lock<std::mutex> held() { return lock_ ? std::unique_lock<std::mutex>(*lock_) : std::unique_lock<std::mutex>(); }

  bool switched_off() {
    bool off = false;
    {
      const auto hold = held();
      off = sim::sim_switched_off(brick_);
    }
    if (off) script_->gone = true;
    return script_->gone;
  }

  sim::SimBrick& brick_;
  std::mutex* lock_;
  std::shared_ptr<brickdrv::MemoryScript> script_;
  std::unique_ptr<brickdrv::Transport> inner_;
  ReplyPacer pacer_;
  std::deque<ReplyPacer::Clock::time_point> due_;  // one per queued reply
};

bool modelled(const sim::LinkLatency& link) {
  return link.reply_ms > 0 || link.turn_around_ms > 0 || link.connect_ms > 0 || link.late_ms > 0 ||
         link.sleep_ms > 0;
}

}  // namespace

std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick, std::mutex* lock, int gap_setting_ms) {
  // The link is one connection to the brick: the handles it opened close
  // when the last of the link goes.
  auto connection = std::make_shared<SimConnection>(brick, lock);
  std::unique_ptr<brickdrv::Transport> out;
  if (modelled(brick.latency)) {
    auto script = std::make_shared<brickdrv::MemoryScript>();
    script->answer = [connection](const uint8_t* telegram, std::size_t length) {
      const auto hold = connection->held();
      return sim::sim_handle(connection->brick, telegram, length, connection->client);
    };
    // The brick answers at once, so a reply still queued at the next send is stale.
    out = std::make_unique<brickdrv::MemoryTransport>(script, brickdrv::MemoryRules{.drop_pending = true});
    out = std::make_unique<ModelledTransport>(brick, lock, std::move(script), std::move(out));
  } else {
    out = make_instant_transport(std::move(connection));
  }
  // The in-process brick is paced like a TCP entry, only when asked; one
  // whose link turns around as a radio link does is paced as one.
  const bool radio = brick.latency.turn_around_ms > 0;
  return brickdrv::pace(std::move(out), brickdrv::turn_around_ms(gap_setting_ms, radio ? brickdrv::kDefaultTurnAroundMs : 0));
}

}  // namespace sim_medium
