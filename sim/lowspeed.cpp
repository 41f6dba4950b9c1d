#include "sim/lowspeed.h"

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

void lowspeed_init(LowSpeedBank& bank, uint64_t seed) {
  bank = LowSpeedBank{};
  bank.seed = seed;
}

uint8_t handle_ls_write(SimBrick&, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  if (n < 3) return wire::kInsanePacket;
  if (data[0] > 3) return wire::kBadInputOutput;
  return wire::kSuccess;
}

uint8_t handle_ls_get_status(SimBrick& brick, const uint8_t* data, std::size_t n,
                             std::vector<uint8_t>& fields) {
  if (n < 1) return wire::kInsanePacket;
  if (data[0] > 3) return wire::kBadInputOutput;
  fields.assign(1, brick.lowspeed.port[data[0]].ready);
  return wire::kSuccess;
}

uint8_t handle_ls_read(SimBrick& brick, const uint8_t* data, std::size_t n,
                       std::vector<uint8_t>& fields) {
  if (n < 1) return wire::kInsanePacket;
  if (data[0] > 3) return wire::kBadInputOutput;
  const LowSpeedPort& p = brick.lowspeed.port[data[0]];
  fields.assign(17, 0);
  fields[0] = p.ready;
  for (int i = 0; i < 16; ++i) fields[1 + i] = p.data[i];
  return wire::kSuccess;
}

}  // namespace sim
