// The brick's four input ports and the analogue sensors on them.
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

void sensors_init(SensorBank& bank, uint64_t seed);

uint8_t handle_set_input_mode(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_get_input_values(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_reset_input_scaled_value(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
