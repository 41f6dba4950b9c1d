// The brick's four input ports and the analogue sensors on them. What a port
// reads follows from its type (touch, light with or without lamp, sound) and
// the world; its mode decides the scaled value.
#pragma once

#include <cstdint>

#include "sim/handler.h"

namespace sim {

struct InputPort {
  uint8_t type = 0;
  uint8_t mode = 0;
};

struct SensorBank {
  InputPort port[4];
  uint64_t seed = 1;
};

// Every field of a GETINPUTVALUES answer for one port.
struct InputReading {
  bool valid = false;
  uint8_t type = 0;
  uint8_t mode = 0;
  uint16_t raw = 0;          // 10-bit A/D value; light and sound read lower when brighter or louder
  uint16_t normalized = 0;
  int16_t scaled = 0;        // in the port's mode
  int16_t calibrated = 0;
};

void sensors_init(SensorBank& bank, uint64_t seed);

InputReading sensor_reading(const SimBrick& brick, int port);

uint8_t handle_set_input_mode(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_get_input_values(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_reset_input_scaled_value(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
