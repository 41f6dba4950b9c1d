// What the simulated robot costs: bringing a driving robot up to the clock
// after a stretch of simulated time with no telegram (steps of a
// millisecond, each with the arena's geometry), against the motors alone
// over the same stretch.
#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace
