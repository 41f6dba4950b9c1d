// The brick's three output ports and the motors on them.
#pragma once

#include <cstdint>

#include "sim/handler.h"

namespace sim {

struct Motor {
  int8_t power = 0;
  uint8_t mode = 0;
  uint8_t regulation = 0;
  int8_t turn_ratio = 0;
  uint8_t run_state = 0;
  uint32_t tacho_limit = 0;
  int32_t tacho_count = 0;
  int32_t block_tacho_count = 0;
  int32_t rotation_count = 0;
};

struct MotorBank {
  Motor motor[3];
};

void motors_init(MotorBank& bank);

uint8_t handle_set_output_state(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_get_output_state(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_reset_motor_position(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
