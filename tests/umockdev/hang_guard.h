// Ends the test program with a message when a test runs far longer than it
// should, so a stuck wait (in the driver, in libusb or in umockdev) fails in
// seconds, by name, instead of at the test runner's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class HangGuard {
 public:
  HangGuard(std::string what, std::chrono::seconds limit)
      : what_(std::move(what)), watcher_([this, limit] {
          std::unique_lock<std::mutex> hold(lock_);
          if (ended_.wait_for(hold, limit, [this] { return done_; })) return;
          std::fprintf(stderr, "%s: still running after %lld s, stuck; giving up\n", what_.c_str(),
                       static_cast<long long>(limit.count()));
          std::fflush(stderr);
          std::abort();  // a core or a debugger shows where
        }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    ended_.notify_one();
    watcher_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watcher_;  // last: starts once the members it reads exist
};

}  // namespace testing_support
