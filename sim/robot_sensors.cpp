/*
 * Gives the light, sound, touch and sonar values for one SensorScene. Each sensed_ function takes
 * the robot's surroundings only when the matching setting is kVaries and there is a robot;
 * otherwise the world_ function answers, with the fixed setting or a made-up value. The robot's
 * readings start from its pose in the arena and are brought into the sensor's range at the end. No
 * state is kept here between calls.
 */
#include "sim/robot_sensors.h"

#include <algorithm>
#include <cmath>

#include "protocol/wire_constants.h"
#include "sim/arena_geometry.h"

namespace sim {

namespace {

constexpr double kSonarRangeMm = 2550;  // farther reads as nothing seen
constexpr double kContactMm = 0.5;      // the bumper closes this near; the body stops at 0
constexpr double kLightSpotMm = 6.0;    // radius of the patch of floor the light sensor sees
constexpr double kFullSpeedDps = kDegreesPerSecondPerPercent * 100;
constexpr int kMotorNoisePercent = 12;  // one motor at full speed, heard by the sound sensor

// Noise channels of their own, apart from those of the drifting world.
enum Channel : uint64_t { kFloorNoise = 101, kAmbientNoise, kSoundNoise };

// Reflectance under the sensor, averaged over its spot so that an edge reads in between.
int floor_under(const RobotWorld& robot, Point spot) {
  // The offsets follow the arena's axes and do not turn with the robot. All five points weigh the
  // same: four at 80 and one at 10 give 330 / 5 = 66.
  const Point offsets[] = {{0, 0}, {kLightSpotMm, 0}, {-kLightSpotMm, 0}, {0, kLightSpotMm}, {0, -kLightSpotMm}};
  int sum = 0;
  for (const Point& o : offsets) sum += floor_reflectance_at(robot.arena, {spot.x + o.x, spot.y + o.y});
  return static_cast<int>(std::lround(sum / 5.0));
}

int robot_light(const RobotWorld& robot, uint64_t seed, double t_ms, bool lamp_on) {
  if (!lamp_on) return std::clamp(robot.arena.ambient_light + world_noise(seed, kAmbientNoise, t_ms, 400, 1), 0, 100);
  const Point spot = to_arena(robot.pose, robot.arena.robot.light);
  return std::clamp(floor_under(robot, spot) + world_noise(seed, kFloorNoise, t_ms, 100, 1), 0, 100);
}

int robot_sound(const RobotWorld& robot, const MotorBank* motors, uint64_t seed, double t_ms) {
  // Each motor adds up to 12, in proportion to its speed in either direction: one at half speed
  // and one at full speed add 6 + 12 = 18.
  double motor_noise = 0;
  if (motors) {
    for (const Motor& m : motors->motor)
      motor_noise += kMotorNoisePercent * std::min(std::fabs(m.speed_dps) / kFullSpeedDps, 1.0);
  }
  return std::clamp(robot.arena.ambient_sound + static_cast<int>(std::lround(motor_noise)) +
                        world_noise(seed, kSoundNoise, t_ms, 250, 2),
                    0, 100);
}

}  // namespace

int robot_sonar_cm(const RobotWorld& robot) {
  const RobotBuild& build = robot.arena.robot;
  // The search reaches 1 mm past the range, so that a result beyond 2550 can be told from an
  // object right at the limit.
  const double mm = sonar_distance(robot.arena, robot.grid, to_arena(robot.pose, build.sonar), robot.pose.heading_deg,
                                   build.sonar_cone_deg, kSonarRangeMm + 1);
  if (mm > kSonarRangeMm) return wire::kSonarNothingSeen;
  // 2550 mm rounds to 255, which would mean nothing seen, so an object at the edge of the range
  // reads 254.
  return std::min(static_cast<int>(std::lround(mm / 10)), 254);
}

bool robot_touch(const RobotWorld& robot) {
  const RobotBuild& build = robot.arena.robot;
  for (double direction : contact_directions(robot.arena, robot.grid, {robot.pose.x, robot.pose.y}, build.body_radius_mm, kContactMm)) {
    // The difference is folded to the shorter way round: direction 350 and heading 10 give 340,
    // then 20, which a 60 degree bumper feels because its half is 30.
    double off = std::fmod(std::fabs(direction - robot.pose.heading_deg), 360.0);
    off = std::min(off, 360 - off);
    if (off <= build.bumper_deg / 2) return true;
  }
  return false;
}

int sensed_light(const SensorScene& s, bool lamp_on) {
  const int fixed = lamp_on ? s.world.reflected_light : s.world.ambient_light;
  if (fixed == kVaries && s.robot) return robot_light(*s.robot, s.seed, s.t_ms, lamp_on);
  return world_light(s.world, s.seed, s.t_ms, lamp_on);
}

int sensed_sound(const SensorScene& s) {
  if (s.world.sound == kVaries && s.robot) return robot_sound(*s.robot, s.motors, s.seed, s.t_ms);
  return world_sound(s.world, s.seed, s.t_ms);
}

bool sensed_touch(const SensorScene& s) {
  if (s.world.touch == kVaries && s.robot) return robot_touch(*s.robot);
  return world_touch(s.world, s.seed, s.t_ms);
}

int sensed_sonar_cm(const SensorScene& s) {
  if (s.world.sonar_cm == kVaries && s.robot) return robot_sonar_cm(*s.robot);
  return world_sonar_cm(s.world, s.seed, s.t_ms);
}

}  // namespace sim
