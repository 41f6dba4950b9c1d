// The facade through the shared library alone, as a program outside the tree
// uses it, on in-process simulated bricks named by the context's settings
// (no environment). Each test runs in its own process, so each sees fresh
// bricks.
#include <gtest/gtest.h>

#include <tarvik/tarvik.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using tarvik::Brick;
using tarvik::Errc;

// Runs the library's public calls against simulated bricks and checks results, error codes,
// messages and the telegrams the bricks log. A context built here carries the brick list, the
// simulated world and the log path, and keeps Bluetooth out of the search; open_brick then opens
// the brick named NXT on such a context. Bricks opened twice on one context share one simulated
// brick, so a second object can watch motors that the first one drives or has let go. Motor tests
// lean on two polling helpers, one that waits for a count to leave zero and one that waits for it
// to stand still.
tarvik::Context sim_context(const std::string& bricks = "sim", const std::string& world = "",
                            const std::string& log = "") {
  tarvik::Settings settings;
  settings.bricks = bricks;
  settings.search_bluetooth = false;
  settings.sim_world = world;
  settings.sim_log = log;
  return tarvik::Context(settings);
}

// The context must offer a brick named NXT, so a list such as "sim:ALPHA" does not work here. The
// default context is a temporary that ends with the caller's statement, so the returned brick has
// to go on working without that Context object. A failure aborts because gtest's ASSERT macros
// cannot return from a function that yields a Brick; the message is recorded first.
Brick open_brick(const tarvik::Context& context = sim_context()) {
  auto opened = Brick::open(context, tarvik::Sim{"NXT"});
  if (!opened) {
    ADD_FAILURE() << opened.error().message();
    std::abort();
  }
  return std::move(opened).value();
}

// Reads the count until it stays put for a while; false when it keeps moving.
bool comes_to_rest(tarvik::Motor motor) {
  // Twenty tries with 200 ms between two readings give a moving motor about 4 s to stop. A motor
  // that never turned passes too, so a test that wants to prove a stop must first know that the
  // motor ran.
  for (int tries = 0; tries < 20; ++tries) {
    const auto before = motor.rotation_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto after = motor.rotation_count();
    // A failed reading counts as still moving; without the two ok() checks, a closed brick would
    // have no values to compare.
    if (before.ok() && after.ok() && before.value() == after.value()) return true;
  }
  return false;
}

// Polls until the motor has turned, up to a generous bound for a loaded machine.
bool starts_turning(tarvik::Motor motor) {
  // Turning means a count other than zero, in either direction, so the count must stand at zero
  // beforehand: one left from an earlier run would pass at once. The steady clock keeps the 20 s
  // bound free of changes to the system time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    // A failed reading becomes 0 and is tried again, so a lost brick shows up as false only after
    // the full 20 s.
    if (motor.rotation_count().value_or(0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(FacadeOpen, FindsCandidatesAndOpensExactlyTheOneNamed) {
  // The candidates are expected in the order of this list, which is also why an open without a
  // name gets ALPHA further down.
  const tarvik::Context context = sim_context("sim:ALPHA,sim:BRAVO");
  const tarvik::SearchResult found = tarvik::find(context);
  ASSERT_EQ(found.candidates.size(), 2u);
  EXPECT_EQ(found.candidates[0].name, "ALPHA");
  EXPECT_EQ(found.candidates[0].medium, "sim");
  EXPECT_EQ(found.candidates[1].name, "BRAVO");

  auto by_name = Brick::open(context, "BRAVO");
  ASSERT_TRUE(by_name.ok()) << by_name.error().message();
  EXPECT_EQ(by_name.value().name().value_or("?"), "BRAVO");
  // The same text argument takes a brick's name or the resource name that the search reported,
  // while the candidate's spec goes in as a typed value.
  auto by_resource = Brick::open(context, found.candidates[0].resource_name);
  ASSERT_TRUE(by_resource.ok()) << by_resource.error().message();
  EXPECT_EQ(by_resource.value().name().value_or("?"), "ALPHA");
  auto by_candidate = Brick::open(context, found.candidates[1].spec);
  ASSERT_TRUE(by_candidate.ok()) << by_candidate.error().message();
  EXPECT_EQ(by_candidate.value().resource_name(), found.candidates[1].resource_name);
  auto first = Brick::open(context);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first.value().name().value_or("?"), "ALPHA");

  // Names match whole: a part of a name or of a resource name is no match.
  for (const char* part : {"ALP", "LPHA", "SIM", "SIM::ALPHA"}) {
    // The four parts cover the start and the end of a name, and the start of a resource name. The
    // error must repeat the text asked for, so that a user sees which name failed.
    auto missing = Brick::open(context, part);
    ASSERT_FALSE(missing.ok()) << part;
    EXPECT_EQ(missing.code(), Errc::not_found) << part;
    EXPECT_NE(missing.error().message().find(part), std::string::npos) << missing.error().message();
  }
}

TEST(FacadeOpen, SaysWhyEachPlaceHeldNothingInTheErrorAndTheLog) {
  // Port 1 on loopback: nothing listens there. A TCP entry is a radio's
  // framing, so the search tries it with the radio on.
  tarvik::Settings settings;
  // The second entry is of no known kind. It must not stop the search or change the error code; it
  // only has to leave a line in the log.
  settings.bricks = "tcp:127.0.0.1:1,nonsense:x";
  tarvik::Context context(settings);
  // Guards logged both in the handler and in the checks below, so the test holds whichever thread
  // the library logs from.
  std::mutex mutex;
  std::vector<std::string> logged;
  context.set_log_handler(
      [&](tarvik::LogLevel, std::string_view line) {
        std::lock_guard lock(mutex);
        logged.emplace_back(line);
      },
      tarvik::LogLevel::debug);
  auto opened = Brick::open(context);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.code(), Errc::not_found);
  const tarvik::SearchReport& report = opened.error().report();
  const auto tcp = std::find_if(report.begin(), report.end(), [](const tarvik::PlaceNote& note) {
    return note.place.find("tcp:127.0.0.1:1") != std::string::npos;
  });
  ASSERT_NE(tcp, report.end());
  EXPECT_FALSE(tcp->reason.empty());
  {
    std::lock_guard lock(mutex);
    // The report and the log must agree word for word: the line is the place, a colon with a
    // space, and the reason. For the unknown entry it is enough that some line mentions it.
    const std::string line = tcp->place + ": " + tcp->reason;
    EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
    EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                           [](const std::string& l) { return l.find("nonsense:x") != std::string::npos; }),
              logged.end());
  }
  // Opening by spec tries this one place alone, so the report has a single note, and its reason
  // must equal the one the search gave for the same address.
  auto by_spec = Brick::open(context, tarvik::Tcp{"127.0.0.1", 1});
  EXPECT_EQ(by_spec.code(), Errc::not_found);
  ASSERT_EQ(by_spec.error().report().size(), 1u);
  EXPECT_EQ(by_spec.error().report()[0].reason, tcp->reason);
}

TEST(FacadeContext, KeepsEverySettingItWasGiven) {
  // A setting that got lost would come back as its default, so a value given here is a real check
  // only where it differs from the default. A new field in Settings needs a line in both halves of
  // this test.
  tarvik::Settings given;
  given.bricks = "sim:ALPHA";
  given.search_bluetooth = false;
  given.bluetooth_gap_ms = 7;
  given.trace = true;
  given.keep_alive_s = 5;
  given.sim_log = "/tmp/x.log";
  given.sim_world = "sonar=9";
  given.sim_latency_ms = "3";
  given.sim_link = "bluetooth";
  given.sim_fresh = true;
  given.state_home = "/tmp/state";
  // The settings are copied into a local object because the Context is a temporary that ends with
  // this statement.
  const tarvik::Settings kept = tarvik::Context(given).settings();
  EXPECT_EQ(kept.bricks, given.bricks);
  EXPECT_EQ(kept.search_bluetooth, given.search_bluetooth);
  EXPECT_EQ(kept.bluetooth_gap_ms, given.bluetooth_gap_ms);
  EXPECT_EQ(kept.trace, given.trace);
  EXPECT_EQ(kept.keep_alive_s, given.keep_alive_s);
  EXPECT_EQ(kept.sim_log, given.sim_log);
  EXPECT_EQ(kept.sim_world, given.sim_world);
  EXPECT_EQ(kept.sim_latency_ms, given.sim_latency_ms);
  EXPECT_EQ(kept.sim_link, given.sim_link);
  EXPECT_EQ(kept.sim_fresh, given.sim_fresh);
  EXPECT_EQ(kept.state_home, given.state_home);
}

TEST(FacadeOpen, SpecsReadAndWriteAsTheirEntries) {
  // The brackets in the IPv6 row keep the colons of the address apart from the one before the
  // port; the spec itself holds the address without them.
  const struct {
    const char* text;
    tarvik::BrickSpec spec;
  } cases[] = {
      {"usb", tarvik::Usb{}},
      {"usb:0016530A0B0C", tarvik::Usb{"0016530A0B0C"}},
      {"sim:ALPHA", tarvik::Sim{"ALPHA"}},
      {"serial:/dev/rfcomm0", tarvik::Serial{"/dev/rfcomm0"}},
      {"tcp:localhost:4242", tarvik::Tcp{"localhost", 4242}},
      {"tcp:[::1]:4242", tarvik::Tcp{"::1", 4242}},
      {"bt:00:16:53:0A:0B:0C", tarvik::Bluetooth{"00:16:53:0A:0B:0C"}},
  };
  // The spec is written, its text read, and the result written again. Comparing texts rather than
  // specs shows that both directions agree without needing equality on BrickSpec.
  for (const auto& c : cases) {
    EXPECT_EQ(tarvik::to_string(c.spec), c.text);
    const auto parsed = tarvik::parse_spec(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(tarvik::to_string(parsed.value()), c.text);
  }
  // Ports 0 and 65536 lie just outside the valid 1 to 65535. The other texts lack a port, a host
  // or a device path, name an unknown kind, or are empty.
  for (const char* bad : {"", "tcp:host", "tcp:host:0", "tcp:host:65536", "tcp::80", "serial:", "floppy:a"})
    EXPECT_EQ(tarvik::parse_spec(bad).code(), Errc::bad_argument) << bad;
}

TEST(FacadeMotors, AMovedBrickKeepsItsMotorsAndAClosedOneRefusesThem) {
  Brick brick = open_brick();
  // Taken before the move on purpose: the motor must stay tied to the open connection, not to the
  // Brick object it came from.
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::B);
  Brick moved = std::move(brick);
  EXPECT_EQ(brick.battery_millivolts().code(), Errc::not_open);  // NOLINT: the moved-from brick is closed
  // starts_turning looks for a count other than zero, so the count is cleared before the run.
  ASSERT_TRUE(motor.reset_rotation_count().ok());
  ASSERT_TRUE(motor.run(100).ok());
  ASSERT_TRUE(starts_turning(motor));
  ASSERT_TRUE(motor.brake().ok());
  EXPECT_GT(moved.motor(tarvik::MotorPort::B).rotation_count().value_or(0), 0);
  moved.close();
  EXPECT_FALSE(moved.is_open());
  // A motor may outlive the close of its brick; its calls then report not_open.
  EXPECT_EQ(motor.rotation_count().code(), Errc::not_open);
}

TEST(FacadeMotors, ClosingStopsTheMotorsItLeftRunningAndNoOthers) {
  const tarvik::Context context = sim_context();
  Brick keeps = open_brick(context);  // a second object on the same simulated brick
  ASSERT_TRUE(keeps.motor(tarvik::MotorPort::B).run(50).ok());
  {
    // The inner scope ends this object without a call to close(), so its destructor has to stop
    // the motors.
    Brick brick = open_brick(context);
    ASSERT_TRUE(brick.motor(tarvik::MotorPort::A).run(80).ok());
    ASSERT_TRUE(brick.motor(tarvik::MotorPort::C).run(-60).ok());
    // Braking and then running C again checks that the brake does not take the motor off the list
    // of those to stop for good: the last command counts.
    ASSERT_TRUE(brick.motor(tarvik::MotorPort::C).brake().ok());
    ASSERT_TRUE(brick.motor(tarvik::MotorPort::C).run(-60).ok());
  }
  // The object that started A and C is gone, so their counts are read through the other one.
  EXPECT_TRUE(comes_to_rest(keeps.motor(tarvik::MotorPort::A)));
  EXPECT_TRUE(comes_to_rest(keeps.motor(tarvik::MotorPort::C)));
  // B was started by the object that is still open, so its count must keep growing over the 200
  // ms.
  const auto before = keeps.motor(tarvik::MotorPort::B).rotation_count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(keeps.motor(tarvik::MotorPort::B).rotation_count().value_or(0), before.value_or(0));
}

TEST(FacadeMotors, ATimedDriveRunsBothMotorsThenBrakesThem) {
  Brick brick = open_brick();
  // With no wheels named, the left power goes to B and the right one to C, so the opposite signs
  // must show as a positive and a negative count.
  ASSERT_TRUE(brick.drive(75, -75, std::chrono::milliseconds(300)).ok());
  const auto left = brick.motor(tarvik::MotorPort::B).rotation_count();
  const auto right = brick.motor(tarvik::MotorPort::C).rotation_count();
  ASSERT_TRUE(left.ok() && right.ok());
  EXPECT_GT(left.value(), 0);
  EXPECT_LT(right.value(), 0);
  // A count of 0 is the expected answer here, so a failed reading is turned into -1 and cannot
  // pass for it.
  EXPECT_EQ(brick.motor(tarvik::MotorPort::A).rotation_count().value_or(-1), 0);
  EXPECT_TRUE(comes_to_rest(brick.motor(tarvik::MotorPort::B)));
}

// The robot is read beside the link: it moves as its wheels (B and A in the
// default arena) turn, and a brick in no arena has none.
TEST(FacadeArena, ASimulatedBrickInAnArenaShowsItsRobotMovingAndOthersShowNone) {
  Brick plain = open_brick();
  ASSERT_TRUE(plain.robot_pose().ok());
  // There are two layers: the call succeeds, and the optional inside it is empty. A brick in no
  // arena is not an error.
  EXPECT_FALSE(plain.robot_pose().value());
  // A failed call would yield "x", a filled optional, and so fail the check.
  EXPECT_FALSE(plain.arena_picture().value_or("x"));
  plain.close();

  Brick brick = open_brick(sim_context("sim", "arena=default"));
  const auto start = brick.robot_pose();
  // The message tells the two failures apart: a good result without a pose means no arena,
  // otherwise the call's own error is shown.
  ASSERT_TRUE(start.ok() && start.value()) << (start ? "no arena" : start.error().message());
  EXPECT_EQ(start.value()->x_mm, 500);
  EXPECT_EQ(start.value()->y_mm, 250);
  EXPECT_EQ(start.value()->wheels.left, tarvik::MotorPort::B);
  EXPECT_EQ(start.value()->wheels.right, tarvik::MotorPort::A);
  // The wheels come from the pose because this robot's right wheel is on A, whereas a drive
  // without them would turn B and C.
  ASSERT_TRUE(brick.drive(60, 60, std::chrono::milliseconds(400), start.value()->wheels).ok());
  const auto driven = brick.robot_pose();
  ASSERT_TRUE(driven.ok() && driven.value());
  // Equal powers must move the robot straight along x: at least 50 mm on from 500, with y still
  // within 1 mm of 250.
  EXPECT_GT(driven.value()->x_mm, 550);
  EXPECT_NEAR(driven.value()->y_mm, 250, 1);

  const auto picture = brick.arena_picture();
  ASSERT_TRUE(picture.ok() && picture.value());
  EXPECT_NE(picture.value()->find("<svg"), std::string::npos);
  EXPECT_NE(picture.value()->find("<g id=\"robot\" transform=\"translate("), std::string::npos);
  // The start at x 500 and y 250 would be drawn with exactly this text, so its absence shows that
  // the picture follows the robot.
  EXPECT_EQ(picture.value()->find("translate(500.0 250.0)"), std::string::npos) << "the robot where it started";
  brick.close();
  EXPECT_EQ(brick.robot_pose().code(), Errc::not_open);
}

TEST(FacadeMotors, RunForTurnsByDegreesFromWhereTheMotorStands) {
  Brick brick = open_brick();
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::A);
  ASSERT_TRUE(motor.run_for(90, 60).ok());
  // The motor may run past its target, so the count is checked as a bound. The second turn is
  // relative to where the first ended: from 97, say, it must come down to 7 or less. The fallbacks
  // 0 and 1000 make a failed reading miss its bound.
  const int32_t first = motor.rotation_count().value_or(0);
  EXPECT_GE(first, 90);
  ASSERT_TRUE(motor.run_for(-90, 60).ok());
  EXPECT_LE(motor.rotation_count().value_or(1000), first - 90);
}

TEST(FacadeCancel, CancelFromAnotherThreadEndsADriveAndBrakesIt) {
  Brick brick = open_brick();
  Errc ended = Errc::ok;
  // The thread writes ended and the test reads it only after the join, so it needs no atomic.
  std::thread driver([&] { ended = brick.drive(60, 60, std::chrono::seconds(60)).code(); });
  // The brick is free for readings while the drive runs.
  const bool turned = starts_turning(brick.motor(tarvik::MotorPort::B));
  brick.cancel();
  driver.join();
  // Checked only after the cancel and the join: a failed ASSERT returns from the test, and
  // destroying a std::thread that is still joinable ends the process.
  ASSERT_TRUE(turned);
  EXPECT_EQ(ended, Errc::cancelled);
  // A cancel stays in force until resume(), so the next drive is refused with the same code
  // instead of starting the motors.
  EXPECT_TRUE(brick.cancelled());
  EXPECT_EQ(brick.drive(60, 60, std::chrono::seconds(1)).code(), Errc::cancelled);
  brick.resume();
  EXPECT_TRUE(comes_to_rest(brick.motor(tarvik::MotorPort::B)));
  EXPECT_TRUE(comes_to_rest(brick.motor(tarvik::MotorPort::C)));
}

TEST(FacadeCancel, CancelEndsARunToAndLeavesTheMotorBraked) {
  const tarvik::Context context = sim_context();
  Brick brick = open_brick(context);
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::A);
  Errc ended = Errc::ok;
  // Ten million degrees is far more than the motor can turn during the test, so only the cancel
  // can end this call.
  std::thread runner([&] { ended = motor.run_to(10'000'000, 40).code(); });
  // run_to holds the brick while it polls; the simulated brick's count is
  // read through a second object on the same brick.
  Brick watcher = open_brick(context);
  const bool turned = starts_turning(watcher.motor(tarvik::MotorPort::A));
  brick.cancel();
  runner.join();
  ASSERT_TRUE(turned);
  EXPECT_EQ(ended, Errc::cancelled);
  EXPECT_TRUE(comes_to_rest(watcher.motor(tarvik::MotorPort::A)));
}

TEST(FacadeCancel, CancelEndsAWaitForAMessage) {
  Brick brick = open_brick();
  ASSERT_TRUE(brick.start_program("Echo.rxe").ok());
  Errc ended = Errc::ok;
  std::thread waiter([&] { ended = brick.wait_message(3, std::chrono::hours(1)).code(); });
  // The waiter may not have reached its wait yet. That does no harm: the cancel stays set until
  // resume(), so a wait that begins later ends the same way.
  brick.cancel();
  waiter.join();
  EXPECT_EQ(ended, Errc::cancelled);
  brick.resume();
  // With the cancel lifted, a wait of zero length reports an empty box as no_message, not as
  // cancelled.
  EXPECT_EQ(brick.wait_message(3, std::chrono::milliseconds(0)).code(), Errc::no_message);
}

TEST(FacadeArguments, RefusesWhatItCannotSendNamingTheArgumentAndItsRange) {
  Brick brick = open_brick();
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::A);
  const struct {
    // The calls run while the table is being filled, before the loop checks the first one.
    // sensor() returns another result type, so its error is taken out to make a Result<void>.
    tarvik::Result<void> result;
    const char* says;
  } cases[] = {
      {brick.play_tone(199, 100), "frequency_hz must be 200 to 14000 Hz (got 199)"},
      {brick.play_tone(99999, 100), "frequency_hz must be 200 to 14000 Hz (got 99999)"},
      {brick.play_tone(440, 0), "duration_ms must be 1 to 65535 ms (got 0)"},
      {brick.send_message(0, "x"), "box must be 1 to 10 (got 0)"},
      {brick.send_message(11, "x"), "box must be 1 to 10 (got 11)"},
      {brick.send_message(1, std::string(59, 'x')), "text must be 0 to 58 bytes (got 59)"},
      {motor.run(101), "power must be -100 to 100 (got 101)"},
      {motor.run(-101), "power must be -100 to 100 (got -101)"},
      {motor.run_to(90, 0), "power must be 1 to 100 (got 0)"},
      {brick.drive(50, 120, std::chrono::seconds(1)), "power_right must be -100 to 100 (got 120)"},
      {brick.drive(50, 50, std::chrono::milliseconds(0)), "duration must be 1 to 86400000 ms (got 0)"},
      {brick.motor(static_cast<tarvik::MotorPort>(3)).run(10), "port must be 0 to 2 (got 3)"},
      {brick.sensor(static_cast<tarvik::SensorPort>(5), tarvik::SensorKind::touch).error(), "port must be 1 to 4 (got 5)"},
      {brick.upload("a-name-longer-than-19.rxe", std::vector<uint8_t>{1}), "file_name: not a brick file name"},
      {brick.set_name(""), "name: a brick name is 1 to 15 printable characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.code(), Errc::bad_argument) << c.says;
    // rfind with position 0 can match only at the start, so the message must begin with this text
    // but may go on after it.
    EXPECT_EQ(c.result.error().message().rfind(c.says, 0), 0u) << c.result.error().message();
  }
}

TEST(FacadeErrors, EachCodeHasANameAMessageAndAnErrorCode) {
  Brick brick = open_brick();
  const auto refused = brick.stop_program();  // nothing runs
  ASSERT_EQ(refused.code(), Errc::brick_refused);
  // The library's code says only that the brick refused; the status byte, which the brick sent,
  // says why, and the message is worded from it.
  ASSERT_TRUE(refused.error().status().has_value());
  EXPECT_EQ(*refused.error().status(), static_cast<uint8_t>(tarvik::BrickStatus::no_active_program));
  EXPECT_EQ(tarvik::status_name(*refused.error().status()), "no_active_program");
  EXPECT_EQ(refused.error().name(), "brick_refused");
  EXPECT_EQ(refused.error().message(), "no program is running on the brick");

  const std::error_code code = refused.error().error_code();
  // name() returns a C string; the std::string makes this a comparison of text and not of
  // pointers.
  EXPECT_EQ(code.category().name(), std::string("tarvik"));
  EXPECT_EQ(code, tarvik::Errc::brick_refused);
  // An error_code carries the number alone, so its text is the general one for the code, without
  // the detail about the program seen above.
  EXPECT_EQ(code.message(), "the brick refused the command");
  const std::error_code converted = Errc::no_reply;
  EXPECT_EQ(converted.value(), static_cast<int>(Errc::no_reply));
  // This relies on io_error being the last code and on the values running from 0 without gaps; a
  // code added after it would go unchecked.
  for (int value = 0; value <= static_cast<int>(Errc::io_error); ++value) {
    EXPECT_NE(tarvik::error_name(static_cast<Errc>(value)), "unknown") << value;
    EXPECT_NE(tarvik::error_description(static_cast<Errc>(value)), "unknown failure") << value;
  }
  EXPECT_EQ(tarvik::status_name(0x12), "unknown");
}

TEST(FacadeSensors, ReadsEachSensorKindInItsUnit) {
  Brick brick = open_brick(sim_context("sim", "light=45,touch=1,sound=30,sonar=120"));
  const struct {
    tarvik::SensorPort port;
    tarvik::SensorKind kind;
    int expected;
  } cases[] = {
      {tarvik::SensorPort::S1, tarvik::SensorKind::touch, 1},
      {tarvik::SensorPort::S2, tarvik::SensorKind::sound, 30},
      {tarvik::SensorPort::S3, tarvik::SensorKind::light, 45},
      {tarvik::SensorPort::S4, tarvik::SensorKind::ultrasonic, 120},
  };
  for (const auto& c : cases) {
    auto sensor = brick.sensor(c.port, c.kind);
    ASSERT_TRUE(sensor.ok()) << sensor.error().message();
    EXPECT_EQ(sensor.value().read().value_or(-1), c.expected) << static_cast<int>(c.kind);
  }
}

// The simulated brick's log has a line per telegram, "<" for each it got:
// after the set-up, a reading is a select (no reply) and a read, the mode
// never written again.
TEST(FacadeSensors, AnUltrasonicReadingIsASelectAndARead) {
  // The process id keeps runs that go on side by side from writing to one log.
  const std::string log = ::testing::TempDir() + "facade_sonar_" + std::to_string(::getpid()) + ".log";
  std::remove(log.c_str());
  Brick brick = open_brick(sim_context("sim", "sonar=80", log));
  auto sensor = brick.sensor(tarvik::SensorPort::S4, tarvik::SensorKind::ultrasonic);
  ASSERT_TRUE(sensor.ok()) << sensor.error().message();
  // Reads the whole log afresh on each call and keeps what follows " < ", three characters, so
  // whatever stands before the marker plays no part in the comparison.
  auto received = [&] {
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.find(" < ") != std::string::npos) lines.push_back(line.substr(line.find(" < ") + 3));
    return lines;
  };
  // The telegrams of the open and the sensor set-up are counted here and left out of the check.
  const std::size_t before = received().size();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sensor.value().read().value_or(-1), 80);
  const std::vector<std::string> got = received();
  // Four readings of two telegrams make 8, so the loop below goes in steps of two: the select
  // first, then the read.
  ASSERT_EQ(got.size() - before, 8u);
  for (std::size_t i = before; i < got.size(); i += 2) {
    EXPECT_EQ(got[i], "80 0F 03 02 01 02 42");
    EXPECT_EQ(got[i + 1], "00 10 03");
  }
  std::remove(log.c_str());
}

TEST(FacadeFiles, UploadsListsDownloadsReplacesAndRemovesFiles) {
  Brick brick = open_brick();
  const std::vector<uint8_t> first{1, 2, 3, 4, 5};
  // 9000 bytes go out as 4096, 4096 and 808, hence the three progress reports expected below.
  const std::vector<uint8_t> second(9000, 0xA5);  // more than one piece
  ASSERT_TRUE(brick.upload("data.bin", first).ok());
  EXPECT_EQ(brick.download("data.bin").value_or({}), first);
  // Without the replace option a name already in use is refused, and the old content stays for the
  // replacement test below.
  EXPECT_EQ(brick.upload("data.bin", second).code(), Errc::already_exists);

  // A new file: one report a piece of at most 4096 bytes.
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  tarvik::UploadOptions counted;
  counted.progress = [&](uint64_t done, uint64_t total) { reports.emplace_back(done, total); };
  ASSERT_TRUE(brick.upload("other.bin", second, counted).ok());
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.back(), std::make_pair(uint64_t{9000}, uint64_t{9000}));

  // A replacement writes a temporary, then the file: two passes reported as
  // one, and no temporary left.
  reports.clear();
  tarvik::UploadOptions replacing = counted;
  replacing.replace = true;
  const auto upload = brick.upload("data.bin", second, replacing);
  ASSERT_TRUE(upload.ok()) << upload.error().message();
  ASSERT_FALSE(reports.empty());
  // Two passes of 9000 bytes count as one job of 18000. The sorted check after it makes sure that
  // progress does not drop back when the second pass begins.
  EXPECT_EQ(reports.back(), std::make_pair(uint64_t{18000}, uint64_t{18000}));
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(brick.download("data.bin").value_or({}), second);
  // The fallback is a list with one empty entry, so a failed listing does not pass as an empty
  // one.
  EXPECT_TRUE(brick.files("~*.*").value_or({{}}).empty());

  const auto listed = brick.files("data.*");
  ASSERT_TRUE(listed.ok()) << listed.error().message();
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].name, "data.bin");
  EXPECT_EQ(listed.value()[0].size, second.size());

  ASSERT_TRUE(brick.remove("data.bin").ok());
  const auto gone = brick.download("data.bin");
  EXPECT_EQ(gone.code(), Errc::brick_refused);
  EXPECT_EQ(gone.error().status().value_or(0), static_cast<uint8_t>(tarvik::BrickStatus::file_not_found));
  EXPECT_EQ(brick.remove("data.bin").code(), Errc::brick_refused);
  // A pattern that matches nothing is a success with an empty list, unlike a download or a removal
  // of a missing file, which the brick refuses.
  const auto none = brick.files("data.*");
  ASSERT_TRUE(none.ok()) << none.error().message();
  EXPECT_TRUE(none.value().empty());
}

TEST(FacadeFiles, AReplacementClearsWhatAStoppedOneLeftAndSaysSo) {
  Brick brick = open_brick();
  ASSERT_TRUE(brick.upload("keep.txt", std::vector<uint8_t>(50, 1)).ok());
  ASSERT_TRUE(brick.upload("~keep.txt", std::vector<uint8_t>(70, 2)).ok());  // as a stopped replacement leaves it
  std::vector<std::pair<tarvik::LogLevel, std::string>> notes;
  tarvik::UploadOptions replacing;
  replacing.replace = true;
  replacing.notes = [&](tarvik::LogLevel level, const std::string& note) { notes.emplace_back(level, note); };
  // The three contents differ in length and in byte value, so the download shows which of them
  // ended up under the name.
  const std::vector<uint8_t> fresh(60, 3);
  ASSERT_TRUE(brick.upload("keep.txt", fresh, replacing).ok());
  // Exactly one note is expected: clearing the leftover is reported, while the replacement's own
  // temporary file goes unmentioned.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].first, tarvik::LogLevel::info);
  EXPECT_EQ(notes[0].second, "deleted ~keep.txt, left by an earlier upload that was stopped");
  EXPECT_EQ(brick.download("keep.txt").value_or({}), fresh);
  const auto left = brick.files("~*.*");
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(left.value().empty());
}

TEST(FacadeFiles, PatternsMayHoldStarsAnywhere) {
  Brick brick = open_brick();
  for (const char* name : {"Log1.rdt", "Log22.rdt", "Other.rdt", "Log3.txt"})
    ASSERT_TRUE(brick.upload(name, std::vector<uint8_t>(4, 1)).ok()) << name;
  // Other.rdt fails at the start of the pattern and Log3.txt at its end, so both sides of the star
  // are tested.
  const auto found = brick.files("Log*.rdt");
  ASSERT_TRUE(found.ok()) << found.error().message();
  std::vector<std::string> names;
  for (const auto& entry : found.value()) names.push_back(entry.name);
  // Sorted first, so the test does not depend on the order in which the brick lists its files.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Log1.rdt", "Log22.rdt"}));
  EXPECT_EQ(brick.files("Log*.r*").value_or({}).size(), 2u);
  EXPECT_EQ(brick.files("a-name-far-too-long*.rdt").code(), Errc::bad_argument);
}

TEST(FacadeFiles, AnUploadTooBigForTheFreeFlashIsRefusedBeforeAnythingIsWritten) {
  Brick brick = open_brick();
  const auto info = brick.info();
  ASSERT_TRUE(info.ok()) << info.error().message();
  // One byte more than is free, the smallest upload that must be refused.
  const std::vector<uint8_t> too_big(info.value().free_flash + 1, 0);
  const auto refused = brick.upload("big.bin", too_big);
  EXPECT_EQ(refused.code(), Errc::no_space);
  EXPECT_NE(refused.error().message().find(std::to_string(too_big.size()) + " bytes needed"), std::string::npos)
      << refused.error().message();
  // Not even an empty file may be left under the name, so the refusal has to come before the file
  // is opened for writing.
  EXPECT_TRUE(brick.files("big.bin").value_or({{}}).empty());
}

// The log lines of the simulated brick's system commands with opcode.
bool log_has(const std::string& path, const std::string& opcode_line) {
  // A log that does not exist yet reads as one without lines, so the answer is false and a caller
  // may poll for a line to appear.
  std::ifstream log(path);
  std::string line;
  while (std::getline(log, line))
    if (line.find(opcode_line) != std::string::npos) return true;
  return false;
}

TEST(FacadeFiles, EachFileKindOpensItsOwnWay) {
  const std::string log = testing::TempDir() + "facade_kinds.log";
  // Lines left by an earlier run would satisfy log_has even if this run sent nothing of the kind.
  std::remove(log.c_str());
  Brick brick = open_brick(sim_context("sim", "", log));
  const struct {
    const char* name;
    tarvik::FileKind kind;
    // The bytes after the opcode are the start of the file's name, 70 72 6F 67 for prog, which
    // ties the line to this upload and not to another row's.
    const char* open_line;  // what the brick receives: system command, the open opcode
  } cases[] = {
      {"prog.rxe", tarvik::FileKind::automatic, "< 01 89 70 72 6F 67"},  // OPEN WRITE LINEAR
      {"log.rdt", tarvik::FileKind::automatic, "< 01 8B 6C 6F 67"},      // OPEN WRITE DATA
      {"note.txt", tarvik::FileKind::automatic, "< 01 81 6E 6F 74 65"},  // OPEN WRITE
      {"pict.ric", tarvik::FileKind::plain, "< 01 81 70 69 63 74"},
  };
  for (const auto& c : cases) {
    tarvik::UploadOptions options;
    options.kind = c.kind;
    ASSERT_TRUE(brick.upload(c.name, std::vector<uint8_t>(10, 1), options).ok()) << c.name;
    EXPECT_TRUE(log_has(log, c.open_line)) << c.name;
  }
  // The ending is matched without regard to case.
  EXPECT_EQ(tarvik::file_kind_for("DEMO.RXE"), tarvik::FileKind::contiguous);
}

TEST(FacadePrograms, StartsStopsAndNamesProgramsAndPassesTheirMessages) {
  Brick brick = open_brick();
  // The result holds an optional: no program is a success with nothing in it, while a failed call
  // would give "?" and not match.
  EXPECT_EQ(brick.running_program().value_or("?"), std::nullopt);
  const auto missing = brick.start_program("Missing.rxe");
  EXPECT_EQ(missing.code(), Errc::brick_refused);
  EXPECT_EQ(missing.error().status().value_or(0), static_cast<uint8_t>(tarvik::BrickStatus::request_failed));
  ASSERT_TRUE(brick.start_program("Echo.rxe").ok());  // the simulated brick's program that echoes messages
  EXPECT_EQ(brick.running_program().value_or("?"), "Echo.rxe");
  // Mailboxes 1 to 10 on both sides: what goes into box 2 comes back from box 2.
  ASSERT_TRUE(brick.send_message(2, "hello").ok());
  // The true leaves the message in the box, so the next read gets it again and takes it out, and
  // the third finds the box empty.
  EXPECT_EQ(brick.read_message(2, true).value_or("?"), "hello");
  EXPECT_EQ(brick.read_message(2).value_or("?"), "hello");
  EXPECT_EQ(brick.read_message(2).code(), Errc::no_message);
  ASSERT_TRUE(brick.send_message(10, "last").ok());
  EXPECT_EQ(brick.wait_message(10, std::chrono::seconds(5)).value_or("?"), "last");
  ASSERT_TRUE(brick.stop_program().ok());
  EXPECT_EQ(brick.running_program().value_or("?"), std::nullopt);
}

TEST(FacadeDevice, TellsItsFactsAndKeepsTheBrickAwakeWhenIdle) {
  const std::string log = testing::TempDir() + "facade_keep_alive.log";
  std::remove(log.c_str());
  Brick brick = open_brick(sim_context("sim", "", log));
  const auto info = brick.info();
  ASSERT_TRUE(info.ok()) << info.error().message();
  EXPECT_EQ(info.value().name, "NXT");
  EXPECT_GT(info.value().free_flash, 0u);
  EXPECT_GT(info.value().firmware.major, 0);
  EXPECT_GT(brick.battery_millivolts().value_or(0), 0);
  // This call must not leave the log line that the timer leaves, or the check for its absence
  // below would fail.
  EXPECT_TRUE(brick.keep_alive().ok());
  ASSERT_TRUE(brick.play_tone(440, 100).ok());

  EXPECT_FALSE(log_has(log, "< 80 0D"));  // KEEPALIVE without a reply: the timer's
  // The interval is changed on a brick that is already open. The loop below ends as soon as the
  // line appears; the 30 s are only a bound for a slow machine.
  brick.set_keep_alive(std::chrono::seconds(1));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log_has(log, "< 80 0D") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(log_has(log, "< 80 0D"));
}

TEST(FacadeThreads, TwoThreadsDriveTwoBricksAtOnce) {
  const tarvik::Context context = sim_context("sim:ALPHA,sim:BRAVO");
  // Both threads run this lambda and share the context by reference, so they are joined before it
  // goes. Each opens its own brick and writes only its own result, which the test reads after the
  // join.
  auto work = [&](const char* name, Errc& ended) {
    auto opened = Brick::open(context, tarvik::Sim{name});
    if (!opened) {
      ended = opened.code();
      return;
    }
    Brick brick = std::move(opened).value();
    // The loop stops at the first failure, so ended keeps the code of the step that went wrong.
    for (int round = 0; round < 5 && ended == Errc::ok; ++round) {
      ended = brick.drive(50, 50, std::chrono::milliseconds(20)).code();
      if (ended == Errc::ok) ended = brick.battery_millivolts().code();
      tarvik::UploadOptions replacing;
      // From the second round on the file already exists, and an upload without this would be
      // refused.
      replacing.replace = true;
      if (ended == Errc::ok) ended = brick.upload("t.bin", std::vector<uint8_t>(100, 1), replacing).code();
    }
  };
  Errc alpha = Errc::ok, bravo = Errc::ok;
  // std::thread copies its arguments; std::ref makes the lambda write to the test's own variable.
  std::thread a(work, "ALPHA", std::ref(alpha));
  std::thread b(work, "BRAVO", std::ref(bravo));
  a.join();
  b.join();
  EXPECT_EQ(alpha, Errc::ok);
  EXPECT_EQ(bravo, Errc::ok);
}

}  // namespace
