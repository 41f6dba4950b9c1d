/*
 * Runs an EventStreams on a thread of its own, the only one that touches it. Other threads reach
 * it through incoming_ and a pipe: add() queues a connection under the mutex and writes a byte,
 * and the loop wakes, serves the streams it polled, takes in the queue and publishes when an event
 * is due. stop() wakes the loop the same way and joins it.
 */
#include "http/event_streams_thread.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace http {

namespace {

using Clock = EventStreams::Clock;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

EventStreamsThread::EventStreamsThread(Setup setup) : setup_(std::move(setup)) {}

EventStreamsThread::~EventStreamsThread() {
  stop();
  for (int& fd : wake_) close_fd(fd);
}

bool EventStreamsThread::start(std::string& error) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe for the event streams";
    return false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

bool EventStreamsThread::add(std::unique_ptr<ConnectionIo>& io) {
  {
    // stop() clears incoming_ under this same lock after the join, so a connection let in just as
    // stopping_ is set still gets closed there.
    std::lock_guard lock(mutex_);
    if (stopping_.load() || open_ + incoming_.size() >= setup_.limits.max_streams) return false;
    incoming_.push_back(std::move(io));
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
  return true;
}

std::size_t EventStreamsThread::size() const {
  std::lock_guard lock(mutex_);
  return open_ + incoming_.size();
}

void EventStreamsThread::stop() {
  if (stopping_.exchange(true)) return;
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  incoming_.clear();
  open_ = 0;
}

void EventStreamsThread::run() {
  EventStreams streams(setup_.limits);
  std::vector<pollfd> waits;
  std::vector<std::unique_ptr<ConnectionIo>> taken;
  Clock::time_point next_event = Clock::now();
  while (!stopping_.load()) {
    const Clock::time_point before = Clock::now();
    waits.clear();
    waits.push_back({wake_[0], POLLIN, 0});
    streams.watch(waits);
    // Without streams (or events) only a hand-over or a socket wakes the thread.
    const int wait_ms =
        streams.size() == 0 || !setup_.event
            ? -1
            : static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(next_event - before).count()));
    // The wait was rounded up to whole milliseconds: 0.4 ms left waits 1, where rounding down
    // would give 0 and spin.
    if (::poll(waits.data(), waits.size(), wait_ms) < 0 && errno != EINTR) break;
    if (stopping_.load()) break;
    const Clock::time_point now = Clock::now();
    // Drained before incoming_ is swapped: a connection handed over after the swap leaves its byte
    // in the pipe and wakes the next poll.
    if (waits[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    // The entries after the pipe's match the streams by position, so they are served before new
    // streams join the list.
    streams.serve(waits.data() + 1, waits.size() - 1, now);
    {
      std::lock_guard lock(mutex_);
      taken.swap(incoming_);
      open_ += taken.size();  // counted before they are added, so add() never admits too many
    }
    if (streams.size() == 0 && !taken.empty()) next_event = now;  // the first stream gets an event at once
    for (auto& io : taken) streams.add(io, now);  // one it cannot take closes with taken
    taken.clear();
    if (streams.size() > 0 && now >= next_event && setup_.event) {
      streams.publish(setup_.event(), now);
      next_event = now + setup_.interval;
    }
    std::lock_guard lock(mutex_);
    open_ = streams.size();
  }
  streams.close_all();
}

}  // namespace http
