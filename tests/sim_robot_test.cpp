// The simulated robot driven through the console's commands: its pose
// follows the wheels, walls stop it, and its sensors see the arena.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "commands/motor_control.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "sim/robot_sensors.h"
#include "sim/sim_brick.h"
#include "support/console_capture.h"
#include "support/recording_transport.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmPerWheelDegree = kPi * 56 / 360;
// A coasting motor runs down from v degrees per second in v / 9 ms and
// turns v * v / 18000 degrees meanwhile.
double coast_degrees(double dps) { return dps * dps / (2 * sim::kCoastLossPerMs * 1000); }

sim::Arena arena_from(const char* json) {
  sim::Arena arena;
  std::string error;
  EXPECT_TRUE(sim::arena_parse(json, arena, error)) << error;
  return arena;
}

// A brick whose motors drive a robot in `arena`, on the console's link, with
// the console's ports as the robot is built (left OUT_B, right OUT_A).
class RobotDrive : public ::testing::Test {
 protected:
  void start(const sim::Arena& arena) {
    sim::SimConfig config;
    config.arena = arena;
    sim::sim_init(brick, config);
    testing_support::attach_recording(console_state.link, &brick);
    console_state.left_port = 1;
    console_state.right_port = 0;
    console_state.light_port = 2;
    console_state.touch_port = 0;
    console_state.sonar_port = 3;
  }
  void TearDown() override { sim::sim_release(brick); }

  // Lets the coasting wheels run down, then brings the robot up to now.
  const sim::Pose& settled() {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sim::sim_advance(brick);
    return brick.robot->pose;
  }
  double wheel_degrees(int port) const { return brick.motors.motor[port].angle_deg; }

  testing_support::ConsoleCapture console;  // first, so that it is torn down last
  sim::SimBrick brick;
};

TEST_F(RobotDrive, ForwardMovesByTheDistanceTheWheelsTurned) {
  start(arena_from(sim::kDefaultArenaJson));
  const sim::Pose from = brick.robot->pose;
  console.run("Forward();", "50\n1000\n");
  const sim::Pose& to = settled();
  // The wheel model: 450 degrees a second for 1000 ms, then 11.25 degrees of
  // coasting, 461.25 degrees of a 56 mm wheel: 225.4 mm.
  const double model_mm = (9.0 * 50 * 1.0 + coast_degrees(450)) * kMmPerWheelDegree;
  EXPECT_NEAR(model_mm, 225.4, 0.1);
  const double moved = std::hypot(to.x - from.x, to.y - from.y);
  const double wheels_mm = (wheel_degrees(1) + wheel_degrees(0)) / 2 * kMmPerWheelDegree;
  EXPECT_NEAR(moved, wheels_mm, 0.01 * wheels_mm);
  // A loaded machine only lengthens the 1000 ms.
  EXPECT_GE(moved, 0.98 * model_mm);
  EXPECT_LE(moved, 1.10 * model_mm);
  // Straight ahead, along the x axis (the right wheel starts a moment after the left one).
  EXPECT_NEAR(to.heading_deg, from.heading_deg, 2.0);
  EXPECT_NEAR(to.y, from.y, 5.0);
  std::printf("Forward 50 for 1000 ms: moved %.1f mm (wheel model %.1f mm)\n", moved, model_mm);
}

TEST_F(RobotDrive, TurnLeftPivotsOnTheLeftWheelByTheAngleItsTimingGives) {
  start(arena_from(sim::kDefaultArenaJson));
  const sim::Pose from = brick.robot->pose;
  console.run("TurnLeft();", "90\n");
  const sim::Pose& to = settled();
  // 1049 ms of the right wheel at power 50, then coasting: 483.3 degrees of
  // wheel; the robot turns a quarter of that with a 56 mm wheel on a 112 mm
  // track, 120.8 degrees, 30.8 more than asked.
  const double wheel_deg = 9.0 * 50 * console_state.turn_ms / 1000.0 + coast_degrees(450);
  const double model_deg = wheel_deg * 56 / (2 * 112);
  EXPECT_EQ(console_state.turn_ms, 1049);
  EXPECT_NEAR(model_deg, 120.8, 0.1);
  const double turned = to.heading_deg - from.heading_deg;
  EXPECT_NEAR(turned, wheel_degrees(0) / 4, 0.01 * turned);
  EXPECT_GE(turned, 0.98 * model_deg);
  EXPECT_LE(turned, 1.10 * model_deg);
  // The left wheel stood still: its contact point, 56 mm to the left of the middle, stays put.
  auto left_wheel = [](const sim::Pose& p) {
    const double a = p.heading_deg * kPi / 180;
    return std::make_pair(p.x - 56 * std::sin(a), p.y + 56 * std::cos(a));
  };
  EXPECT_NEAR(left_wheel(to).first, left_wheel(from).first, 0.5);
  EXPECT_NEAR(left_wheel(to).second, left_wheel(from).second, 0.5);
  std::printf("TurnLeft 90: turned %.1f degrees (timing gives %.1f, %.1f from 90)\n", turned, model_deg,
              model_deg - 90);
}

TEST_F(RobotDrive, SonarFallsTowardsAWallTouchPressesOnArrivalAndTheWheelsStall) {
  // 720 mm of room ahead of the body; the sonar, 75 mm ahead of the middle, starts 725 mm from the wall.
  start(arena_from(R"({"size": [1000, 400], "start": {"x": 200, "y": 200, "heading": 0}})"));
  BrickConnection& link = console_state.link;
  sensor_setup_touch(link, 0);
  sensor_setup_lowspeed(link, 3);
  const int first = sonar_read_continuous(link, 3);
  EXPECT_EQ(first, 73);
  EXPECT_EQ(sensor_read_scaled(link, 0), 0);
  motor_forward(link, 1, 100);
  motor_forward(link, 0, 100);
  std::vector<int> readings{first};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sensor_read_scaled(link, 0) == 0 && std::chrono::steady_clock::now() < give_up) {
    readings.push_back(sonar_read_continuous(link, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(sensor_read_scaled(link, 0), 1) << "the bumper never touched the wall";
  for (std::size_t i = 1; i < readings.size(); ++i) EXPECT_LE(readings[i], readings[i - 1]) << i;
  EXPECT_GT(readings.size(), 5u);
  EXPECT_LE(sonar_read_continuous(link, 3), 1);
  EXPECT_NEAR(brick.robot->pose.x, 1000 - 80, 0.6);

  // Still powered: no further, and the counts stop growing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int32_t count = motor_rotation_count(link, 1);
  const double x = brick.robot->pose.x;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(motor_rotation_count(link, 1), count);
  EXPECT_NEAR(brick.robot->pose.x, x, 0.001);
  EXPECT_NEAR(x, 1000 - 80, 0.001);  // touching the wall
  EXPECT_TRUE(brick.robot->blocked);
  EXPECT_EQ(sensor_read_scaled(link, 0), 1);

  // Backing away is free.
  motor_forward(link, 1, -50);
  motor_forward(link, 0, -50);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  motor_stop(link, 1, true);
  motor_stop(link, 0, true);
  EXPECT_LT(settled().x, x - 20);
  EXPECT_EQ(sensor_read_scaled(link, 0), 0);
}

TEST_F(RobotDrive, LightPollReadsDarkOverTheLineAndLightBesideIt) {
  start(arena_from(sim::kDefaultArenaJson));  // the light sensor starts over the line's lower side
  auto poll = [&](const char* mode) {
    const std::string shown = console.run("GetLight();", std::string(mode) + "\n1\n");
    const auto at = shown.find("Second: 1 Data: ");
    EXPECT_NE(at, std::string::npos) << shown;
    return std::atoi(shown.c_str() + at + 16);
  };
  const int over = poll("1");
  EXPECT_GE(over, 10);
  EXPECT_LE(over, 14);
  brick.robot->pose.y += 100;  // beside the line
  const int beside = poll("1");
  EXPECT_GE(beside, 58);
  EXPECT_LE(beside, 62);
  const int lamp_off = poll("2");  // the room's light, wherever the robot is
  EXPECT_GE(lamp_off, 29);
  EXPECT_LE(lamp_off, 31);
  brick.world.reflected_light = 45;  // a fixed setting wins over the arena
  EXPECT_EQ(poll("1"), 45);
}

TEST(RobotSensors, SonarHearsOnlyWhatIsInsideItsNarrowCone) {
  struct Case {
    const char* name;
    const char* obstacles;
    int cm;
  };
  // The sonar sits at (275, 500) looking along x, in a 3 m by 1 m arena.
  const Case cases[] = {
      {"nothing but the far wall", "[]", 255},
      {"a post straight ahead", R"([{"round": [1275, 500, 50]}])", 95},
      {"a post just inside the cone's edge", R"([{"round": [1275, 700, 50]}])", 98},
      {"a post beside the cone", R"([{"round": [1275, 800, 50]}])", 255},
      {"a box whose corner reaches into the cone", R"([{"box": [775, 560, 100, 300]}])", 50},
      {"a box beyond 2.55 m", R"([{"box": [2900, 400, 50, 200]}])", 255},
  };
  for (const Case& c : cases) {
    sim::Arena arena = arena_from(
        (std::string(R"({"size": [3000, 1000], "start": {"x": 200, "y": 500, "heading": 0}, "obstacles": )") +
         c.obstacles + "}")
            .c_str());
    sim::RobotWorld world;
    sim::robot_init(world, arena);
    EXPECT_EQ(sim::robot_sonar_cm(world), c.cm) << c.name;
  }
}

TEST(RobotSensors, TouchIsTheFrontBumperOnlyAndSoundHearsTheRunningMotors) {
  // Against the right-hand wall of a 1 m by 1 m arena, body radius 80 mm.
  sim::RobotWorld world;
  sim::robot_init(world, arena_from(R"({"size": [1000, 1000], "ambient_sound": 20,
                                        "start": {"x": 920, "y": 500, "heading": 0}})"));
  struct Case {
    double heading;
    bool pressed;
  };
  // The bumper spans 100 degrees of the front: 50 either side of ahead.
  for (const Case& c : {Case{0, true}, Case{45, true}, Case{-45, true}, Case{60, false}, Case{180, false}}) {
    world.pose.heading_deg = c.heading;
    EXPECT_EQ(sim::robot_touch(world), c.pressed) << c.heading;
  }
  world.pose.x = 919;  // a millimetre off the wall
  world.pose.heading_deg = 0;
  EXPECT_FALSE(sim::robot_touch(world));

  sim::MotorBank motors;
  sim::motors_init(motors);
  const sim::SimWorld fixed_none;
  auto sound = [&](double t) { return sim::sensed_sound({fixed_none, &world, &motors, 1, t}); };
  for (double t = 0; t < 5000; t += 250) {
    EXPECT_NEAR(sound(t), 20, 2) << t;
  }
  motors.motor[0].speed_dps = motors.motor[1].speed_dps = 900;  // two motors at full speed
  for (double t = 0; t < 5000; t += 250) {
    EXPECT_NEAR(sound(t), 20 + 2 * 12, 2) << t;
  }
}

TEST(ArenaFile, RefusesFaultsWithTheirReason) {
  struct Case {
    const char* json;
    const char* reason;
  };
  const Case cases[] = {
      {"{", "not well-formed JSON at line 1, column 2"},
      // Where a hand-written file went wrong: its line and the column there.
      {"{\n  \"size\": [2000, 1500],\n  \"floor\": 6O\n}", "not well-formed JSON at line 3, column 13"},
      {"{\"floor\": 60,\n\n", "not well-formed JSON at line 3, column 1"},
      {"[]", "must be an object"},
      {R"({"size": [2000, 1500], "colour": 3})", "unknown member \"colour\""},
      {R"({"size": [50, 1500]})", "at least 100 mm"},
      {R"({"size": [2000]})", "array of 2 numbers"},
      {R"({"floor": 120})", "floor must be a number from 0 to 100"},
      {R"({"obstacles": [{"box": [1, 2, 3]}]})", "obstacle 1 box must be an array of 4"},
      {R"({"obstacles": [{"round": [1, 2, -3]}]})", "positive radius"},
      {R"({"obstacles": [{"box": [1, 2, 3, 4], "round": [1, 2, 3]}]})", "either a box"},
      {R"({"marks": [{"line": [[0, 0]], "width": 20}]})", "2 to 1000 points"},
      {R"({"marks": [{"line": [[0, 0], [1, 1]]}]})", "positive width"},
      {R"({"marks": [{"circle": [1, 2, 3], "reflectance": "dark"}]})", "reflectance must be a number"},
      {R"({"robot": {"left": "A", "right": "A"}})", "two ports"},
      {R"({"robot": {"left": "D"}})", "left must be \"A\", \"B\" or \"C\""},
      {R"({"start": {"x": 30, "y": 700}})", "inside a wall"},
      {R"({"start": {"x": 1000, "y": 700}, "obstacles": [{"round": [1050, 700, 10]}]})", "inside a wall"},
      {R"({"obstacles": 3})", "obstacles must be an array"},
      {R"({"size": [1e300, 1000]})", "within 1e+06 mm"},
  };
  for (const Case& c : cases) {
    sim::Arena arena;
    arena.floor_reflectance = 33;
    std::string error;
    EXPECT_FALSE(sim::arena_parse(c.json, arena, error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << ": " << error;
    EXPECT_EQ(arena.floor_reflectance, 33) << c.json;  // unchanged
  }
}

TEST(ArenaFile, ReadsEveryKindOfThingAndTheWorldSettingNamesIt) {
  const sim::Arena arena = arena_from(R"({
    "size": [3000, 2000], "floor": 70, "ambient_light": 20, "ambient_sound": 5,
    "marks": [{"circle": [500, 500, 100], "reflectance": 5},
              {"line": [[0, 1000], [3000, 1000]], "width": 30, "closed": false, "reflectance": 8},
              {"rect": [1000, 1000, 400, 200], "corner": 500, "width": 10}],
    "obstacles": [{"box": [2000, 200, 100, 100]}, {"round": [2500, 1500, 80]}],
    "start": {"x": 300, "y": 300, "heading": 90},
    "robot": {"wheel_diameter": 43.2, "track": 120, "left": "C", "right": "B", "radius": 90,
              "sonar": [80, 0], "light": [60, 10], "sonar_cone": 30, "bumper": 120}})");
  EXPECT_EQ(arena.width_mm, 3000);
  EXPECT_EQ(arena.marks.size(), 3u);
  EXPECT_EQ(arena.marks[2].corner, 100);  // no more than half the shorter side
  EXPECT_EQ(arena.obstacles[1].shape, sim::Obstacle::Shape::Round);
  EXPECT_EQ(arena.robot.left_port, 2);
  EXPECT_EQ(arena.robot.right_port, 1);
  EXPECT_EQ(arena.robot.light.y, 10);
  EXPECT_EQ(arena.start.heading_deg, 90);

  sim::Arena missing;
  std::string error;
  EXPECT_FALSE(sim::arena_load("/nonexistent/arena.json", missing, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;

  sim::SimConfig config;
  ASSERT_TRUE(sim::world_parse("sonar=40,arena:default trace=/tmp/x.svg", config.world, error)) << error;
  EXPECT_EQ(config.world.arena, "default");
  EXPECT_EQ(config.world.trace, "/tmp/x.svg");
  ASSERT_TRUE(sim::sim_load_arena(config, error)) << error;
  ASSERT_TRUE(config.arena.has_value());
  EXPECT_EQ(config.arena->obstacles.size(), 2u);
  EXPECT_FALSE(sim::world_parse("arena:", config.world, error));
}

}  // namespace
