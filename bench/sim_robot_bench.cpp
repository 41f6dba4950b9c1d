// What the simulated robot costs: bringing a driving robot up to the clock
// after a stretch of simulated time with no telegram (steps of a
// millisecond, each with the arena's geometry), against the motors alone
// over the same stretch; and the same drive in an arena of a thousand
// obstacles against an empty one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "brief_run.h"

#include "sim/robot.h"

namespace {

sim::MotorBank driving_motors(int power) {
  sim::MotorBank motors;
  sim::motors_init(motors);
  for (int port : {0, 1}) {
    motors.motor[port].power = static_cast<int8_t>(power);
    motors.motor[port].mode = 0x01;       // on
    motors.motor[port].run_state = 0x20;  // running
  }
  return motors;
}

// One simulated second of the robot with its wheels at two powers: driving
// free in circles (range 0), or pushing against a wall (range 1).
void BM_RobotSecond(benchmark::State& state) {
  const bool against_wall = state.range(0) == 1;
  sim::Arena arena;
  std::string error;
  const char* json = against_wall ? R"({"size": [2000, 1500], "start": {"x": 1919, "y": 750, "heading": 0}})"
                                  : R"({"size": [2000, 1500], "start": {"x": 1000, "y": 750, "heading": 0}})";
  if (!sim::arena_parse(json, arena, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  sim::RobotWorld world;
  sim::robot_init(world, arena);
  sim::MotorBank motors = driving_motors(40);
  motors.motor[1].power = 30;  // a circle of 392 mm radius
  double now_ms = 0;
  for (auto _ : state) {
    now_ms += 1000;
    sim::robot_advance(world, motors, now_ms);
    benchmark::DoNotOptimize(world.pose);
  }
  state.SetLabel(against_wall ? "against a wall" : "free");
}
BENCHMARK(BM_RobotSecond)->Arg(0)->Arg(1);

// The baseline: the same second for the motors alone, in the same steps.
void BM_MotorsSecondInSteps(benchmark::State& state) {
  sim::MotorBank motors = driving_motors(40);
  double now_ms = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) sim::motors_advance(motors, now_ms += 1);
    benchmark::DoNotOptimize(motors);
  }
}
BENCHMARK(BM_MotorsSecondInSteps);

// A 3 m square room, the robot at (1500, 1100) heading along x; with its
// wheels at 40 and 30 it drives a circle of 392 mm radius around
// (1500, 1492). The obstacles, posts of 10 mm, stand anywhere but on the
// band the body sweeps, so both robots drive the same free circle.
sim::Arena circle_arena(int obstacles) {
  sim::Arena arena;
  arena.width_mm = arena.height_mm = 3000;
  arena.start = {1500, 1100, 0};
  std::mt19937 random(1);
  std::uniform_real_distribution<double> at(10, 2990);
  while (static_cast<int>(arena.obstacles.size()) < obstacles) {
    const sim::Obstacle o{sim::Obstacle::Shape::Round, at(random), at(random), 0, 0, 10};
    const double from_centre = std::hypot(o.x - 1500, o.y - 1492);
    if (from_centre < 392 - 80 - 30 || from_centre > 392 + 80 + 30) arena.obstacles.push_back(o);
  }
  return arena;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// 100 ms of driving (100 steps) in the crowded arena, then in the empty one,
// each timed: the ratio of the medians is what the obstacles cost a step.
void BM_RobotStepThousandObstaclesVsNone(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  sim::RobotWorld crowded, empty;
  sim::robot_init(crowded, circle_arena(1000));
  sim::robot_init(empty, circle_arena(0));
  sim::MotorBank crowded_motors = driving_motors(40), empty_motors = driving_motors(40);
  crowded_motors.motor[1].power = empty_motors.motor[1].power = 30;
  std::vector<double> crowded_s, empty_s;
  double now_ms = 0;
  for (auto _ : state) {
    now_ms += 100;
    const auto t0 = Clock::now();
    sim::robot_advance(crowded, crowded_motors, now_ms);
    const auto t1 = Clock::now();
    sim::robot_advance(empty, empty_motors, now_ms);
    const auto t2 = Clock::now();
    crowded_s.push_back(std::chrono::duration<double>(t1 - t0).count());
    empty_s.push_back(std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(crowded_s.back());
  }
  if (crowded.blocked || empty.blocked || crowded.pose.x != empty.pose.x)
    state.SkipWithError("the robots did not drive the same free circle");
  state.counters["step_ns_1000"] = median_of(crowded_s) * 1e7;
  state.counters["step_ns_0"] = median_of(empty_s) * 1e7;
  state.counters["ratio"] = median_of(crowded_s) / median_of(empty_s);
  state.counters["ratio_target"] = 1.5;
}
BENCHMARK(BM_RobotStepThousandObstaclesVsNone)
    ->Iterations(bench_support::iterations(300))->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
