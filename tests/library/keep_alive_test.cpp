// The keep-alive of a library program, against an in-process simulated brick
// whose sleep timer switches it off 3 s after its last KEEPALIVE, with a
// keep-alive each second: a 2-minute sleep limit and a 3-minute program
// at a sixtieth. The brick stays on whatever the program does for 4.5 s
// (sits idle, idles after a poll, polls a sensor without pause, waits for a
// message); with keep-alive off it switches itself off.
#include <gtest/gtest.h>

#include <tarvik/tarvik.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/sim_log.h"

namespace {

using namespace std::chrono_literals;
using tarvik::Brick;
using tarvik::Errc;
using Clock = std::chrono::steady_clock;

constexpr auto kSleepLimit = 3000ms;
constexpr auto kRunFor = kSleepLimit * 3 / 2;

// What the program does until `until`; the first failure it meets, if any.
using Activity = std::function<Errc(Brick&, Clock::time_point until)>;

Errc sits_idle(Brick&, Clock::time_point until) {
  std::this_thread::sleep_until(until);
  return Errc::ok;
}

Errc polls_the_sonar(Brick& brick, Clock::time_point until) {
  auto sonar = brick.sensor(tarvik::SensorPort::S4, tarvik::SensorKind::ultrasonic);
  if (!sonar) return sonar.code();
  while (Clock::now() < until)
    if (auto reading = sonar.value().read(); !reading) return reading.code();
  return Errc::ok;
}

// Busy for most of the sleep limit, then idle: the idle time alone is
// shorter than the limit, the time since the open is not.
Errc idles_after_a_poll(Brick& brick, Clock::time_point until) {
  if (const Errc polled = polls_the_sonar(brick, until - kSleepLimit / 2); polled != Errc::ok) return polled;
  return sits_idle(brick, until);
}

// The simulated brick's echo program answers nothing in box 3: the wait
// asks again and again until its time is up.
Errc waits_for_a_message(Brick& brick, Clock::time_point until) {
  if (auto started = brick.start_program("Echo.rxe"); !started) return started.code();
  const auto waited = brick.wait_message(3, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
  return waited.code() == Errc::no_message ? Errc::ok : waited.code();
}

struct Case {
  const char* name;
  int keep_alive_s;
  Activity activity;
  bool kept_on;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FacadeKeepAlive : public testing::TestWithParam<Case> {};

TEST_P(FacadeKeepAlive, KeepsTheBrickOnPastItsSleepLimitUnlessTurnedOff) {
  const Case& c = GetParam();
  tarvik::Settings settings;
  settings.bricks = "sim";
  settings.search_bluetooth = false;
  settings.sim_link = "sleep=" + std::to_string(kSleepLimit.count());
  settings.sim_world = "sonar=120";
  settings.sim_log = testing::TempDir() + "keep_alive_" + c.name + ".log";
  std::remove(settings.sim_log.c_str());
  settings.keep_alive_s = c.keep_alive_s;
  const tarvik::Context context(settings);
  auto opened = Brick::open(context, tarvik::Sim{"NXT"});
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  Brick brick = std::move(opened).value();
  const auto opened_at = Clock::now();

  const Errc during = c.activity(brick, opened_at + kRunFor);
  const auto battery = brick.battery_millivolts();
  std::ostringstream text;
  text << std::ifstream(settings.sim_log).rdbuf();
  const auto log = testing_support::parse_sim_log(text.str());
  if (c.kept_on) {
    EXPECT_EQ(during, Errc::ok);
    EXPECT_TRUE(battery.ok()) << battery.error().message();
    EXPECT_TRUE(brick.is_open());
  } else {
    // Switched off: the link is gone, the brick answers nothing more.
    EXPECT_FALSE(battery.ok());
    EXPECT_EQ(battery.code(), Errc::link_lost) << battery.error().message();
    EXPECT_FALSE(brick.is_open());
  }
  // Not more often than asked either: one an interval, counted from the open.
  int keep_alives = 0;
  double last = log.empty() ? 0 : log.front().t_ms;
  for (const auto& t : log) {
    if (!t.received || t.bytes.size() != 2 || t.bytes[0] != 0x80 || t.bytes[1] != 0x0D) continue;
    ++keep_alives;
    EXPECT_GE(t.t_ms - last, 990.0) << "a keep-alive at " << t.t_ms << " ms";
    last = t.t_ms;
  }
  if (c.kept_on) EXPECT_GE(keep_alives, 3);
  else EXPECT_EQ(keep_alives, 0);
}

INSTANTIATE_TEST_SUITE_P(, FacadeKeepAlive,
                         testing::Values(Case{"SitsIdle", 1, sits_idle, true},
                                         Case{"IdlesAfterAPoll", 1, idles_after_a_poll, true},
                                         Case{"PollsTheSonar", 1, polls_the_sonar, true},
                                         Case{"WaitsForAMessage", 1, waits_for_a_message, true},
                                         Case{"PollsWithKeepAliveOff", 0, polls_the_sonar, false},
                                         Case{"SitsIdleWithKeepAliveOff", 0, sits_idle, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
