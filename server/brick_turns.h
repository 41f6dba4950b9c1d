// The one brick a sharing server passes on: every client's calls take turns
// on one thread, one whole call at a time. Each client's calls run in the
// order it sent them; the clients are served round by round, one call each,
// so a client with many calls queued never holds up one with a single call.
// When no call waits and none is in hand, a caller may run its call on its
// own thread at once (run_if_free): the brick's thread is then passed by, as
// a hand-off costs more than a quick brick's whole answer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <tarvik/brick.h>

namespace server {

class BrickTurns {
 public:
  using Job = std::function<void(tarvik::Brick&)>;

  // per_client: calls a client may have waiting; one more is refused.
  BrickTurns(tarvik::Brick& brick, std::size_t per_client = 16);
  ~BrickTurns();  // ends after the call in hand; the waiting ones are dropped
  BrickTurns(const BrickTurns&) = delete;
  BrickTurns& operator=(const BrickTurns&) = delete;

  std::uint64_t new_client();
  // Queues job for client; false when its queue is full or the turns ended.
  bool post(std::uint64_t client, Job job);
  // Drops what client still has waiting (its connection is gone).
  void forget(std::uint64_t client);
  // Calls waiting for client now.
  std::size_t waiting(std::uint64_t client) const;
  // Calls waiting now, of every client.
  std::size_t waiting() const;

  // Runs f(brick) in client's turn and gives its result; a full queue or
  // ended turns give fallback without running f.
  template <class F, class R = std::invoke_result_t<F, tarvik::Brick&>>
  R call(std::uint64_t client, F f, R fallback) {
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    if (!post(client, [done, f = std::move(f)](tarvik::Brick& brick) mutable { done->set_value(f(brick)); }))
      return fallback;
    // A job dropped before it ran breaks its promise.
    try {
      return result.get();
    } catch (const std::future_error&) {
      return fallback;
    }
  }

  // Runs f(brick) here and now when the brick is free and nobody's call is
  // waiting; false, and f not run, otherwise (then post it). Calls posted
  // meanwhile wait for it, as for any call in hand.
  template <class F>
  bool run_if_free(F&& f) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || busy_ || !round_.empty()) return false;
      busy_ = true;
    }
    struct Release {
      BrickTurns& turns;
      ~Release() { turns.release(); }
    } release{*this};
    f(brick_);
    return true;
  }

  // Ends the turns: the call in hand finishes, the rest are dropped.
  void stop();

 private:
  void run();
  void release();  // the call in hand is done

  tarvik::Brick& brick_;
  const std::size_t per_client_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::uint64_t, std::deque<Job>> queues_;
  std::deque<std::uint64_t> round_;  // clients with a call waiting, next first
  std::uint64_t next_client_ = 1;
  bool busy_ = false;  // a call is in hand, on the brick's thread or a caller's
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace server
