// What each sensor reads: a fixed world setting where one is given, else
// the robot's surroundings when it drives in an arena, else the made-up
// world that drifts by itself.
#pragma once

#include <cstdint>

#include "sim/motors.h"
#include "sim/robot.h"
#include "sim/sim_world.h"

namespace sim {

// The brick's sensors as the robot carries them; robot may be null.
struct SensorScene {
  const SimWorld& world;
  const RobotWorld* robot;
  const MotorBank* motors;  // may be null: no motor is heard
  uint64_t seed;
  double t_ms;
};

int sensed_light(const SensorScene& scene, bool lamp_on);
int sensed_sound(const SensorScene& scene);
bool sensed_touch(const SensorScene& scene);
int sensed_sonar_cm(const SensorScene& scene);

// The robot's own readings where it stands.
int robot_sonar_cm(const RobotWorld& robot);
bool robot_touch(const RobotWorld& robot);

}  // namespace sim
