// The low-speed (I2C) bus behind each input port and the devices on it.
#pragma once

#include <cstdint>

#include "sim/handler.h"

namespace sim {

struct LowSpeedPort {
  uint8_t ready = 0;
  uint8_t data[16] = {};
};

struct LowSpeedBank {
  LowSpeedPort port[4];
  uint64_t seed = 1;
};

void lowspeed_init(LowSpeedBank& bank, uint64_t seed);

uint8_t handle_ls_write(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_ls_get_status(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_ls_read(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
