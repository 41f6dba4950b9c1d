// Brick::close() while other threads are inside calls on the same brick: it
// waits for the turn in progress (even beside a thread that calls again and
// again), stops the keep-alive timer, and the calls that wait between their
// turns end at once with not_open. ThreadSanitizer runs it (./run-tests,
// the FacadeThreads tests).
#include <gtest/gtest.h>

#include <tarvik/tarvik.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/sim_log.h"

namespace {

using namespace std::chrono_literals;
using tarvik::Brick;
using tarvik::Errc;

// True once the brick has received telegrams with each of these opcodes.
bool brick_heard(const std::string& log_path, std::initializer_list<uint8_t> opcodes) {
  std::ostringstream text;
  text << std::ifstream(log_path).rdbuf();
  const auto log = testing_support::parse_sim_log(text.str());
  for (uint8_t opcode : opcodes) {
    bool heard = false;
    for (const auto& t : log) heard = heard || (t.received && t.bytes.size() >= 2 && t.bytes[1] == opcode);
    if (!heard) return false;
  }
  return true;
}

TEST(FacadeThreads, CloseBesideCallsOnOtherThreadsEndsThemWithNotOpen) {
  tarvik::Settings settings;
  settings.bricks = "sim";
  settings.search_bluetooth = false;
  settings.sim_world = "sonar=120";
  settings.sim_log = testing::TempDir() + "close_beside_calls.log";
  std::remove(settings.sim_log.c_str());
  settings.keep_alive_s = 1;  // the timer runs beside the calls
  const tarvik::Context context(settings);
  auto opened = Brick::open(context, tarvik::Sim{"NXT"});
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  Brick brick = std::move(opened).value();
  ASSERT_TRUE(brick.start_program("Echo.rxe").ok());  // so a wait for a message waits
  auto sonar = brick.sensor(tarvik::SensorPort::S4, tarvik::SensorKind::ultrasonic);
  ASSERT_TRUE(sonar.ok());

  // Both wait far longer than the test: only the close ends them.
  auto driving = std::async(std::launch::async, [&] { return brick.drive(50, 50, 60s).code(); });
  auto waiting = std::async(std::launch::async, [&] { return brick.wait_message(3, 60s).code(); });
  constexpr uint8_t kSetOutputState = 0x04, kMessageRead = 0x13;
  for (int tries = 0; tries < 2000 && !brick_heard(settings.sim_log, {kSetOutputState, kMessageRead}); ++tries)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(brick_heard(settings.sim_log, {kSetOutputState, kMessageRead})) << "the drive and the wait began";
  // A poll that takes its next turn the moment it gave the last one up.
  std::atomic<int> readings{0};
  auto polling = std::async(std::launch::async, [&] {
    for (;;) {
      const auto reading = sonar.value().read();
      if (!reading) return reading.code();
      ++readings;
    }
  });
  while (readings < 5 && polling.wait_for(1ms) == std::future_status::timeout) {
  }
  ASSERT_GE(readings.load(), 5);

  // Two closes at once, beside the three calls.
  auto closing = std::async(std::launch::async, [&] { brick.close(); });
  brick.close();
  ASSERT_EQ(closing.wait_for(30s), std::future_status::ready) << "close() still waits";

  for (auto* call : {&polling, &driving, &waiting}) {
    ASSERT_EQ(call->wait_for(30s), std::future_status::ready) << "a call still runs after close()";
    EXPECT_EQ(call->get(), Errc::not_open);
  }
  EXPECT_FALSE(brick.is_open());
  EXPECT_EQ(brick.resource_name(), "");
  EXPECT_EQ(brick.battery_millivolts().code(), Errc::not_open);
  EXPECT_EQ(sonar.value().read().code(), Errc::not_open);
}

}  // namespace
