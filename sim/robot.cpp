#include "sim/robot.h"

#include <cmath>

#include "sim/arena_geometry.h"

namespace sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// At full power a wheel moves under half a millimetre in a step.
constexpr double kStepMs = 1.0;
// The path keeps a point once the robot has moved or turned this much.
constexpr double kPathStepMm = 5.0;
constexpr double kPathStepDeg = 3.0;

double normalized_deg(double heading) {
  heading = std::fmod(heading, 360.0);
  if (heading <= -180) heading += 360;
  if (heading > 180) heading -= 360;
  return heading;
}

// The pose after the wheels have rolled these distances: an arc, taken at
// its middle heading.
Pose rolled(const Pose& from, double left_mm, double right_mm, double track_mm) {
  const double turn = (right_mm - left_mm) / track_mm;
  const double ahead = (left_mm + right_mm) / 2;
  const double middle = from.heading_deg * kPi / 180 + turn / 2;
  return {from.x + ahead * std::cos(middle), from.y + ahead * std::sin(middle),
          normalized_deg(from.heading_deg + turn * 180 / kPi)};
}

// Clearances are asked for exactly only this close: whether a step runs into
// something depends on a clearance below zero and on whether the one before
// was less, and one known to be a millimetre or more is never less.
constexpr double kClearanceReachMm = 1.0;

// A step that leaves the body overlapping something, and more than before,
// is one the robot cannot take; backing away from a wall it touches is.
bool runs_into(const RobotWorld& world, const Pose& from, const Pose& to) {
  const double radius = world.arena.robot.body_radius_mm;
  const double after = clearance_near(world.arena, world.grid, {to.x, to.y}, radius, kClearanceReachMm);
  return after < 0 && after < clearance_near(world.arena, world.grid, {from.x, from.y}, radius, kClearanceReachMm);
}

void note_path(RobotWorld& world, double t_ms) {
  const Pose& last = world.path.back().pose;
  const Pose& now = world.pose;
  if (std::hypot(now.x - last.x, now.y - last.y) < kPathStepMm &&
      std::fabs(normalized_deg(now.heading_deg - last.heading_deg)) < kPathStepDeg)
    return;
  if (world.path.size() >= kMaxPathPoints) {
    // Every other point goes: the path keeps its shape at half the detail.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < world.path.size(); i += 2) world.path[kept++] = world.path[i];
    world.path.resize(kept);
  }
  world.path.push_back({t_ms, now});
}

double mm_per_wheel_degree(const RobotBuild& build) { return kPi * build.wheel_diameter_mm / 360.0; }

// Follows the wheels from the angles last seen to where they stand now.
void follow_wheels(RobotWorld& world, const Motor& left, const Motor& right) {
  const RobotBuild& build = world.arena.robot;
  const double mm_per_degree = mm_per_wheel_degree(build);
  world.pose = rolled(world.pose, (left.angle_deg - world.wheel_deg[0]) * mm_per_degree,
                      (right.angle_deg - world.wheel_deg[1]) * mm_per_degree, build.track_mm);
  world.wheel_deg[0] = left.angle_deg;
  world.wheel_deg[1] = right.angle_deg;
}

// The wheels turned only `share` of the way from before to motor: the rest
// of the step they were stalled.
void stall(Motor& motor, const Motor& before, double share) {
  const double angle = before.angle_deg + share * (motor.angle_deg - before.angle_deg);
  motor.angle_deg = angle;
  motor.speed_dps = 0;
}

// The largest share of a step the robot can take before it runs into
// something: it stops touching, not a step short.
double free_share(const RobotWorld& world, const Pose& from, double left_mm, double right_mm) {
  const RobotBuild& build = world.arena.robot;
  double low = 0, high = 1;
  for (int i = 0; i < 12; ++i) {
    const double mid = (low + high) / 2;
    if (runs_into(world, from, rolled(from, mid * left_mm, mid * right_mm, build.track_mm))) high = mid;
    else low = mid;
  }
  return low;
}

}  // namespace

void robot_init(RobotWorld& world, const Arena& arena) {
  world = RobotWorld{};
  world.arena = arena;
  world.grid = grid_build(arena);
  world.pose = arena.start;
  world.pose.heading_deg = normalized_deg(world.pose.heading_deg);
  world.path.push_back({0, world.pose});
}

void robot_advance(RobotWorld& world, MotorBank& motors, double now_ms) {
  const RobotBuild& build = world.arena.robot;
  Motor& left = motors.motor[build.left_port];
  Motor& right = motors.motor[build.right_port];
  // The wheels may have turned a little since, as a telegram's handler
  // advanced the motors; the pose follows, unless that runs into something.
  const Pose caught_from = world.pose;
  const double seen[2] = {world.wheel_deg[0], world.wheel_deg[1]};
  follow_wheels(world, left, right);
  if (runs_into(world, caught_from, world.pose)) {
    world.pose = caught_from;
    left.angle_deg = world.wheel_deg[0] = seen[0];
    right.angle_deg = world.wheel_deg[1] = seen[1];
  }
  bool may_rest = true;  // the wheels may stand still from here on
  for (double t = left.updated_ms; t < now_ms;) {
    // While neither wheel turns, the rest of the time passes at once.
    if (may_rest) {
      MotorBank rest = motors;
      motors_advance(rest, now_ms);
      if (rest.motor[build.left_port].angle_deg == left.angle_deg &&
          rest.motor[build.right_port].angle_deg == right.angle_deg) {
        // A stretch too short to turn a wheel says nothing about a stall.
        if (now_ms - t >= kStepMs) world.blocked = false;
        motors = rest;
        return;
      }
    }
    const double next = std::min(now_ms, t + kStepMs);
    const Motor left_before = left, right_before = right;
    const Pose before = world.pose;
    motors_advance(motors, next);
    follow_wheels(world, left, right);
    if (runs_into(world, before, world.pose)) {
      const double mm_per_degree = mm_per_wheel_degree(build);
      const double share = free_share(world, before, (left.angle_deg - left_before.angle_deg) * mm_per_degree,
                                      (right.angle_deg - right_before.angle_deg) * mm_per_degree);
      stall(left, left_before, share);
      stall(right, right_before, share);
      world.pose = before;
      world.wheel_deg[0] = left_before.angle_deg;
      world.wheel_deg[1] = right_before.angle_deg;
      follow_wheels(world, left, right);
      world.blocked = true;
    } else if (next - t >= kStepMs) {
      world.blocked = false;  // a whole step went free; a sliver of one says nothing
    }
    note_path(world, next);
    may_rest = left.speed_dps == 0 && right.speed_dps == 0;
    t = next;
  }
}

}  // namespace sim
