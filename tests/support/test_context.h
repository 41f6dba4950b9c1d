// A driver context as the programs make one: the simulated medium offered,
// the settings the environment gives when it is made (or those given), and
// every line logged kept for the test to read, in the programs' words
// ("tarvik: MESSAGE" for warnings and errors, trace lines as they are).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "driver/driver_context.h"
#include "sim_medium/sim_medium.h"

namespace testing_support {

// Settings that list bricks and leave everything else at its default.
inline brickdrv::Settings brick_list_settings(const std::string& bricks) {
  brickdrv::Settings settings;
  settings.bricks = bricks;
  return settings;
}

class TestContext {
 public:
  explicit TestContext(brickdrv::Settings settings = brickdrv::settings_from_environment())
      : context_(std::move(settings)) {
    sim_medium::register_sim_medium(context_);
    context_.set_log_handler([this](brickdrv::LogLevel level, std::string_view message) {
      std::lock_guard hold(lock_);
      if (level == brickdrv::LogLevel::trace) said_ += std::string(message) + "\n";
      else if (level == brickdrv::LogLevel::error || level == brickdrv::LogLevel::warning)
        said_ += "tarvik: " + std::string(message) + "\n";
      else
        quiet_.emplace_back(message);
    });
  }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  brickdrv::DriverContext& context() { return context_; }
  operator brickdrv::DriverContext&() { return context_; }

  // What a program would have shown on standard error.
  std::string said() const {
    std::lock_guard hold(lock_);
    return said_;
  }
  // The info and debug lines (search notes among them).
  std::vector<std::string> quiet() const {
    std::lock_guard hold(lock_);
    return quiet_;
  }

 private:
  mutable std::mutex lock_;
  std::string said_;
  std::vector<std::string> quiet_;
  brickdrv::DriverContext context_;  // last: its bricks go before the records they may log to
};

}  // namespace testing_support

#include "driver/open_run.h"

namespace testing_support {

// What one search hands its openers, for tests that call them directly.
struct TestOpenRun {
  brickdrv::SearchReport report;
  brickdrv::SearchRun notes;
  brickdrv::OpenRun run;
  explicit TestOpenRun(brickdrv::DriverContext& context, uint32_t bluetooth_seconds = 1)
      : notes{context, report, {}},
        run{context, context.settings(), notes, brickdrv::start_bluetooth_search(bluetooth_seconds), nullptr, nullptr} {}
};

}  // namespace testing_support
