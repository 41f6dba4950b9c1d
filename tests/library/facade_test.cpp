// The facade through the shared library alone, as a program outside the tree
// uses it, on the simulated brick (TARVIK_BRICKS=sim, set by CTest). Each
// test runs in its own process, so each sees a fresh brick.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tarvik/tarvik.h"

namespace {

using tarvik::Brick;

Brick open_brick() {
  auto opened = Brick::open();
  if (!opened) {
    ADD_FAILURE() << opened.error().message;
    std::abort();
  }
  return std::move(opened).value();
}

constexpr int32_t brick_refused(uint8_t status) { return brickdrv::brick_status_code(status); }

TEST(Facade, OpensTheFirstBrickOrOneByNameAndSaysWhenNoneMatches) {
  auto first = Brick::open();
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first.value().resource_name(), "SIM::NXT::0");
  EXPECT_TRUE(first.value().is_open());
  EXPECT_EQ(first.value().name().value_or("?"), "NXT");

  auto by_name = Brick::open("NXT");
  ASSERT_TRUE(by_name.ok()) << by_name.error().message;

  auto missing = Brick::open("Robbie");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, brickdrv::kNoBrickFound);
  EXPECT_NE(missing.error().message.find("\"Robbie\""), std::string::npos) << missing.error().message;

  auto names = Brick::list();
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(names.value(), std::vector<std::string>{"NXT"});
}

TEST(Facade, AMovedBrickKeepsItsConnectionAndItsMotors) {
  Brick brick = open_brick();
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::B);
  Brick moved = std::move(brick);
  ASSERT_TRUE(motor.reset_rotation_count().ok());
  ASSERT_TRUE(motor.run(100).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(motor.brake().ok());
  const auto count = moved.motor(tarvik::MotorPort::B).rotation_count();
  ASSERT_TRUE(count.ok()) << count.error().message;
  EXPECT_GT(count.value(), 0);
  EXPECT_TRUE(moved.battery_millivolts().ok());
}

// Reads the count until it stays put for a while; false when it keeps moving.
bool comes_to_rest(tarvik::Motor& motor) {
  for (int tries = 0; tries < 20; ++tries) {
    const auto before = motor.rotation_count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto after = motor.rotation_count();
    if (before.ok() && after.ok() && before.value() == after.value()) return true;
  }
  return false;
}

TEST(Facade, ClosingStopsTheMotorsItLeftRunningAndNoOthers) {
  {
    Brick brick = open_brick();
    ASSERT_TRUE(brick.motor(tarvik::MotorPort::A).run(80).ok());
    ASSERT_TRUE(brick.motor(tarvik::MotorPort::C).run(-60).ok());
    // B runs through the plain functions: the facade did not start it.
    motor_forward(brick.connection(), static_cast<int>(tarvik::MotorPort::B), 50);
  }
  Brick brick = open_brick();  // the same simulated brick, opened again
  tarvik::Motor a = brick.motor(tarvik::MotorPort::A);
  tarvik::Motor b = brick.motor(tarvik::MotorPort::B);
  tarvik::Motor c = brick.motor(tarvik::MotorPort::C);
  EXPECT_TRUE(comes_to_rest(a));
  EXPECT_TRUE(comes_to_rest(c));
  const auto before = b.rotation_count();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(b.rotation_count().value_or(0), before.value_or(0));
  ASSERT_TRUE(b.coast().ok());
}

TEST(Facade, RefusesWhatItCannotSendBeforeSendingIt) {
  Brick brick = open_brick();
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::A);
  for (int power : {-101, 101}) EXPECT_EQ(motor.run(power).error().code, brickdrv::kBadArgument) << power;
  EXPECT_EQ(motor.run_to(90, 0).error().code, brickdrv::kBadArgument);
  EXPECT_EQ(brick.motor(static_cast<tarvik::MotorPort>(3)).run(10).error().code, brickdrv::kBadArgument);
  EXPECT_EQ(brick.sensor(static_cast<tarvik::SensorPort>(4), tarvik::SensorKind::touch).error().code,
            brickdrv::kBadArgument);
  EXPECT_EQ(brick.upload("a-name-longer-than-19.rxe", {1}).error().code, brickdrv::kBadArgument);
  EXPECT_EQ(brick.send_message(10, "x").error().code, brickdrv::kBadArgument);
}

TEST(Facade, ReadsEachSensorKindInItsUnit) {
  setenv("TARVIK_SIM_WORLD", "light=45,touch=1,sound=30,sonar=120", 1);
  Brick brick = open_brick();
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
    ASSERT_TRUE(sensor.ok()) << sensor.error().message;
    EXPECT_EQ(sensor.value().read().value_or(-1), c.expected) << static_cast<int>(c.kind);
  }
}

TEST(Facade, UploadsListsDownloadsReplacesAndRemovesFiles) {
  Brick brick = open_brick();
  const std::vector<uint8_t> first{1, 2, 3, 4, 5};
  const std::vector<uint8_t> second(300, 0xA5);  // more than one telegram
  ASSERT_TRUE(brick.upload("data.bin", first).ok());
  EXPECT_EQ(brick.download("data.bin").value_or({}), first);
  const auto upload = brick.upload("data.bin", second);
  ASSERT_TRUE(upload.ok()) << upload.error().message;
  EXPECT_EQ(brick.download("data.bin").value_or({}), second);

  const auto listed = brick.files("data.*");
  ASSERT_TRUE(listed.ok()) << listed.error().message;
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0].name, "data.bin");
  EXPECT_EQ(listed.value()[0].size, second.size());

  ASSERT_TRUE(brick.remove("data.bin").ok());
  EXPECT_EQ(brick.download("data.bin").error().code, brick_refused(wire::kFileNotFound));
  EXPECT_EQ(brick.remove("data.bin").error().code, brick_refused(wire::kFileNotFound));
  const auto none = brick.files("data.*");
  ASSERT_TRUE(none.ok()) << none.error().message;
  EXPECT_TRUE(none.value().empty());
}

TEST(Facade, StartsStopsAndNamesProgramsAndPassesTheirMessages) {
  Brick brick = open_brick();
  EXPECT_EQ(brick.current_program().error().code, brick_refused(wire::kNoActiveProgram));
  EXPECT_EQ(brick.start_program("Missing.rxe").error().code, brick_refused(wire::kRequestFailed));
  ASSERT_TRUE(brick.upload("Echo.rxe", {0x4D, 0x69}).ok());  // the simulated brick echoes messages
  ASSERT_TRUE(brick.start_program("Echo.rxe").ok());
  EXPECT_EQ(brick.current_program().value_or("?"), "Echo.rxe");
  ASSERT_TRUE(brick.send_message(1, "hello").ok());
  EXPECT_EQ(brick.read_message(11).value_or("?"), "hello");
  EXPECT_EQ(brick.read_message(11).error().code, brick_refused(wire::kMailboxEmpty));
  ASSERT_TRUE(brick.stop_program().ok());
  EXPECT_EQ(brick.current_program().error().code, brick_refused(wire::kNoActiveProgram));
}

}  // namespace
