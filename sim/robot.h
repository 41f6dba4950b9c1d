// The simulated robot in its arena: a differential drive on two of the
// brick's motors. Its pose follows the wheels' rotation as the motor model
// gives it; where the body would run into a wall or an obstacle the wheels
// stall instead, as real ones do.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/arena.h"
#include "sim/arena_grid.h"
#include "sim/motors.h"

namespace sim {

// One point of the path the robot has driven.
struct PathPoint {
  double t_ms = 0;
  Pose pose;
};

inline constexpr std::size_t kMaxPathPoints = 20000;  // every other one is dropped beyond

struct RobotWorld {
  Arena arena;
  ObstacleGrid grid;  // of arena's obstacles, built once by robot_init
  Pose pose;
  bool blocked = false;         // the last step ran into something and the wheels stalled
  double wheel_deg[2] = {0, 0};  // the left and right shafts' angles the pose has followed
  std::vector<PathPoint> path;
};

void robot_init(RobotWorld& world, const Arena& arena);

// Advances the motors to now_ms in steps short enough for the robot to stop
// within a fraction of a millimetre of what it drives into.
void robot_advance(RobotWorld& world, MotorBank& motors, double now_ms);

}  // namespace sim
