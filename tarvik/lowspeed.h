/// \file
/// The low-speed (I2C) bus behind an input port and the ultrasonic distance
/// sensor on it: `sensor_setup_lowspeed`, `lowspeed_write`,
/// `lowspeed_bytes_ready`, `lowspeed_read`, `lowspeed_poll`; `sonar_set_*`
/// and `sonar_read_continuous` (centimetres, 255 when nothing is seen).
/// Every poll gives up after `kLowSpeedPollLimitMs`.
#pragma once

#include "commands/lowspeed_bus.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "tarvik/simulated_brick.h"
