// The simulated brick driving a robot in the built-in arena, on arbitrary
// telegrams: whatever the motors are told, the robot stays on the floor and
// never ends up inside a wall or an obstacle. One brick lives across inputs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/arena_geometry.h"
#include "sim/sim_brick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static sim::SimBrick* brick = [] {
    auto* made = new sim::SimBrick;
    sim::SimConfig config;
    std::string error;
    config.world.arena = "default";
    if (!sim::sim_load_arena(config, error)) std::abort();
    sim::sim_init(*made, config);
    return made;
  }();
  std::vector<uint8_t> telegram(data, data + size);
  sim::sim_handle(*brick, telegram.data(), telegram.size());
  sim::sim_advance(*brick);
  const sim::RobotWorld& robot = *brick->robot;
  if (!std::isfinite(robot.pose.x) || !std::isfinite(robot.pose.y) || !std::isfinite(robot.pose.heading_deg))
    std::abort();
  if (sim::clearance(robot.arena, {robot.pose.x, robot.pose.y}, robot.arena.robot.body_radius_mm) < -1e-6)
    std::abort();
  return 0;
}
