// The analogue sensor operations: tell the brick what sits on an input port
// (SETINPUTMODE, sent without reply) and read the port's scaled value.
#pragma once

#include <cstdint>

#include "link/brick_connection.h"

// Picks a type and a mode in sensor_setup. Its own numbering: not the sensor
// role codes of the console's port questions.
using SensorKind = unsigned int;
inline constexpr SensorKind kSensorKindTouch = 0;
inline constexpr SensorKind kSensorKindSound = 1;
inline constexpr SensorKind kSensorKindLightLampOff = 2;
inline constexpr SensorKind kSensorKindLightLampOn = 3;
inline constexpr SensorKind kSensorKindLowSpeed = 4;

// Each returns the transport result of its one command.
uint32_t sensor_setup_touch(BrickConnection& link, int port);
uint32_t sensor_setup_sound(BrickConnection& link, int port);
uint32_t sensor_setup_sound_raw(BrickConnection& link, int port);
uint32_t sensor_setup_light(BrickConnection& link, int port, uint8_t lamp_on);  // lamp off when 0
uint32_t sensor_setup_lowspeed(BrickConnection& link, int port);

// A kind outside 0 to 4 has no type or mode: nothing is sent, the result is 0
// and the link's status says kBadArgument.
uint32_t sensor_setup(BrickConnection& link, int port, SensorKind kind);

// The port's scaled value, 0 to 65535. A reply that never came reads 257 (the
// 0x01 fill); the link's status then tells the failure.
int sensor_read_scaled(BrickConnection& link, int port);
