// The ultrasonic distance sensor on a low-speed port: its registers at I2C
// address 0x02 (texts, interval, command, eight measurement bytes).
#pragma once

#include <cstdint>

#include "sim/sim_world.h"

namespace sim {

struct RobotWorld;

struct UltrasonicDevice {
  uint8_t command = 0x02;  // continuous measurement
  uint8_t interval = 1;
  bool holding = false;    // off or single shot: the measurement stays as taken
  uint8_t held[8] = {};
};

// What the sensor sees at one moment.
struct SonarScene {
  const SimWorld* world;
  uint64_t seed;
  double t_ms;
  const RobotWorld* robot = nullptr;  // the robot that carries the sensor, if any
};

void ultrasonic_reset(UltrasonicDevice& device);
void ultrasonic_write(UltrasonicDevice& device, const SonarScene& scene, uint8_t reg, uint8_t value);
uint8_t ultrasonic_read(const UltrasonicDevice& device, const SonarScene& scene, uint8_t reg);

}  // namespace sim
