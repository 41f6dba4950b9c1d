#include "sim/sensors.h"

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

void sensors_init(SensorBank& bank, uint64_t seed) {
  bank = SensorBank{};
  bank.seed = seed;
}

uint8_t handle_set_input_mode(SimBrick& brick, const uint8_t* data, std::size_t n,
                              std::vector<uint8_t>&) {
  if (n < 3) return wire::kInsanePacket;
  if (data[0] > 3) return wire::kBadInputOutput;
  brick.sensors.port[data[0]].type = data[1];
  brick.sensors.port[data[0]].mode = data[2];
  return wire::kSuccess;
}

uint8_t handle_get_input_values(SimBrick& brick, const uint8_t* data, std::size_t n,
                                std::vector<uint8_t>& fields) {
  if (n < 1) return wire::kInsanePacket;
  if (data[0] > 3) return wire::kBadInputOutput;
  const InputPort& p = brick.sensors.port[data[0]];
  fields.assign(13, 0);
  fields[0] = data[0];
  fields[1] = 1;  // valid
  fields[3] = p.type;
  fields[4] = p.mode;
  return wire::kSuccess;
}

uint8_t handle_reset_input_scaled_value(SimBrick&, const uint8_t* data, std::size_t n,
                                        std::vector<uint8_t>&) {
  if (n < 1) return wire::kInsanePacket;
  return data[0] > 3 ? wire::kBadInputOutput : wire::kSuccess;
}

}  // namespace sim
