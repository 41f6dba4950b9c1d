#include "server/brick_turns.h"

#include <algorithm>

namespace server {

BrickTurns::BrickTurns(tarvik::Brick& brick, std::size_t per_client)
    : brick_(brick), per_client_(per_client), worker_([this] { run(); }) {}

BrickTurns::~BrickTurns() { stop(); }

std::uint64_t BrickTurns::new_client() {
  std::lock_guard lock(mutex_);
  return next_client_++;
}

bool BrickTurns::post(std::uint64_t client, Job job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  std::deque<Job>& queue = queues_[client];
  if (queue.size() >= per_client_) return false;
  if (queue.empty()) round_.push_back(client);
  queue.push_back(std::move(job));
  wake_.notify_one();
  return true;
}

void BrickTurns::forget(std::uint64_t client) {
  std::deque<Job> dropped;  // destroyed outside the lock: a job may own a promise
  {
    std::lock_guard lock(mutex_);
    const auto found = queues_.find(client);
    if (found == queues_.end()) return;
    dropped.swap(found->second);
    queues_.erase(found);
    round_.erase(std::remove(round_.begin(), round_.end(), client), round_.end());
  }
}

std::size_t BrickTurns::waiting(std::uint64_t client) const {
  std::lock_guard lock(mutex_);
  const auto found = queues_.find(client);
  return found == queues_.end() ? 0 : found->second.size();
}

std::size_t BrickTurns::waiting() const {
  std::lock_guard lock(mutex_);
  std::size_t all = 0;
  for (const auto& [client, queue] : queues_) all += queue.size();
  return all;
}

void BrickTurns::stop() {
  std::map<std::uint64_t, std::deque<Job>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queues_);
    round_.clear();
  }
  wake_.notify_all();
  if (worker_.get_id() == std::this_thread::get_id()) return;  // from within a call
  if (worker_.joinable()) worker_.join();
  // A call a caller runs itself ends before the turns do.
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !busy_; });
}

void BrickTurns::release() {
  bool wanted = false;
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
    wanted = stopping_ || !round_.empty();
  }
  // Waking the brick's thread for nothing would cost what the caller saved.
  if (wanted) wake_.notify_all();
}

void BrickTurns::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || (!busy_ && !round_.empty()); });
    if (stopping_) return;
    busy_ = true;
    const std::uint64_t client = round_.front();
    round_.pop_front();
    std::deque<Job>& queue = queues_[client];
    Job job = std::move(queue.front());
    queue.pop_front();
    // The client goes to the back of the round: the others come first.
    if (!queue.empty()) round_.push_back(client);
    else queues_.erase(client);
    lock.unlock();
    job(brick_);
    job = nullptr;
    lock.lock();
    busy_ = false;
  }
}

}  // namespace server
