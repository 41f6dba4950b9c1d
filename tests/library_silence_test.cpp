// The library writes nothing to its caller's terminal: searches that fail at
// every kind of place, entries it cannot read, settings it ignores, opens
// that match nothing, traced telegrams and the stable sonar reading all stay
// off both streams. What they have to say reaches the context's log handler
// (and the search's report) instead.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "commands/motor_control.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "driver/device_search.h"
#include "driver/driver_context.h"
#include "link/brick_discovery.h"
#include "link/brick_info.h"
#include "sim_medium/sim_medium.h"

namespace {

brickdrv::Settings noisy_settings() {
  brickdrv::Settings settings;
  settings.bricks = "serial:/nonexistent/tty tcp:127.0.0.1:1 bogus sim:ALPHA";
  settings.trace = true;
  settings.sim_world = "sonar=250,nonsense";  // ignored, with a warning
  return settings;
}

// Everything above, through a context with the handler given (or none).
void run_everything(brickdrv::DriverContext& context, brickdrv::SearchReport& report) {
  sim_medium::register_sim_medium(context);
  const std::vector<brickdrv::BrickCandidate> found = brickdrv::find_bricks(context, {}, report);
  EXPECT_EQ(found.size(), 1u);
  BrickConnection link;
  link_init(link);
  link.context = &context;
  EXPECT_FALSE(link_open_matching(link, "nope"));
  ASSERT_TRUE(link_open_matching(link, "ALPHA"));
  sensor_setup_lowspeed(link, 3);
  std::vector<int> readings;
  sonar_read_stable(link, 3, &readings);
  EXPECT_EQ(readings.size(), 10u);
  motor_forward(link, 0, 50);
  brick_name(link);
  link_close(link);
}

}  // namespace

TEST(LibrarySilence, NothingReachesEitherStreamWithoutAHandler) {
  brickdrv::DriverContext context(noisy_settings());
  brickdrv::SearchReport report;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_everything(context, report);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  // The places that held nothing are in the report all the same.
  std::string lines = brickdrv::search_report_lines(report);
  EXPECT_NE(lines.find("TARVIK_BRICKS entry serial:/nonexistent/tty: no such device"), std::string::npos) << lines;
  EXPECT_NE(lines.find("TARVIK_BRICKS entry tcp:127.0.0.1:1: connection refused"), std::string::npos) << lines;
}

TEST(LibrarySilence, TheHandlerHearsWarningsSearchNotesAndTraceAtTheirLevels) {
  struct Heard {
    brickdrv::LogLevel level;
    std::string message;
  };
  std::vector<Heard> heard;
  brickdrv::DriverContext context(noisy_settings());
  std::mutex heard_lock;  // searches probe side by side: the handler hears several threads
  context.set_log_handler([&](brickdrv::LogLevel level, std::string_view message) {
    const std::lock_guard<std::mutex> held(heard_lock);
    heard.push_back({level, std::string(message)});
  });
  brickdrv::SearchReport report;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_everything(context, report);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  auto heard_at = [&](brickdrv::LogLevel level, const std::string& part) {
    for (const Heard& one : heard)
      if (one.level == level && one.message.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(heard_at(brickdrv::LogLevel::warning, "ignoring TARVIK_BRICKS entry 'bogus'"));
  EXPECT_TRUE(heard_at(brickdrv::LogLevel::warning, "TARVIK_SIM_WORLD ignored"));
  EXPECT_TRUE(heard_at(brickdrv::LogLevel::debug, "TARVIK_BRICKS entry tcp:127.0.0.1:1: connection refused"));
  EXPECT_TRUE(heard_at(brickdrv::LogLevel::trace, "] -> 01 9B"));  // GET DEVICE INFO, traced
  // Said once a context, however many searches read the list.
  int bogus = 0;
  for (const Heard& one : heard) bogus += one.message.find("'bogus'") != std::string::npos;
  EXPECT_EQ(bogus, 1);
}
