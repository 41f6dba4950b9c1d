/// \file
/// Analogue sensors on the input ports (0 to 3 for ports 1 to 4):
/// `sensor_setup_touch`, `sensor_setup_sound`, `sensor_setup_light` (lamp on
/// or off), `sensor_setup` by `SensorKind`, and `sensor_read_scaled`.
#pragma once

#include "commands/sensor_input.h"
#include "tarvik/simulated_brick.h"
