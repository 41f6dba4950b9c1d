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

// A step that leaves the body overlapping something, and more than before,
// is one the robot cannot take; backing away from a wall it touches is.
bool runs_into(const Arena& arena, const Pose& from, const Pose& to) {
  const double radius = arena.robot.body_radius_mm;
  const double after = clearance(arena, {to.x, to.y}, radius);
  return after < 0 && after < clearance(arena, {from.x, from.y}, radius);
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

// Follows the wheels from the angles last seen to where they stand now.
void follow_wheels(RobotWorld& world, const Motor& left, const Motor& right) {
  const RobotBuild& build = world.arena.robot;
  const double mm_per_degree = kPi * build.wheel_diameter_mm / 360.0;
  world.pose = rolled(world.pose, (left.angle_deg - world.wheel_deg[0]) * mm_per_degree,
                      (right.angle_deg - world.wheel_deg[1]) * mm_per_degree, build.track_mm);
  world.wheel_deg[0] = left.angle_deg;
  world.wheel_deg[1] = right.angle_deg;
}

void stall(Motor& motor, const Motor& before, double now_ms) {
  motor = before;
  motor.speed_dps = 0;
  motor.updated_ms = now_ms;
}

}  // namespace

void robot_init(RobotWorld& world, const Arena& arena) {
  world = RobotWorld{};
  world.arena = arena;
  world.pose = arena.start;
  world.pose.heading_deg = normalized_deg(world.pose.heading_deg);
  world.path.push_back({0, world.pose});
}

void robot_advance(RobotWorld& world, MotorBank& motors, double now_ms) {
  Motor& left = motors.motor[world.arena.robot.left_port];
  Motor& right = motors.motor[world.arena.robot.right_port];
  // Whatever the wheels turned since, the pose follows first.
  follow_wheels(world, left, right);
  for (double t = left.updated_ms; t < now_ms;) {
    // While neither wheel turns, the rest of the time passes at once.
    MotorBank rest = motors;
    motors_advance(rest, now_ms);
    const RobotBuild& build = world.arena.robot;
    if (rest.motor[build.left_port].angle_deg == left.angle_deg &&
        rest.motor[build.right_port].angle_deg == right.angle_deg) {
      motors = rest;
      world.blocked = false;
      return;
    }
    const double next = std::min(now_ms, t + kStepMs);
    const Motor left_before = left, right_before = right;
    const Pose before = world.pose;
    motors_advance(motors, next);
    follow_wheels(world, left, right);
    world.blocked = runs_into(world.arena, before, world.pose);
    if (world.blocked) {
      stall(left, left_before, next);
      stall(right, right_before, next);
      world.pose = before;
      world.wheel_deg[0] = left.angle_deg;
      world.wheel_deg[1] = right.angle_deg;
    }
    note_path(world, next);
    t = next;
  }
}

}  // namespace sim
