#include "sim/motors.h"

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

void motors_init(MotorBank& bank) { bank = MotorBank{}; }

uint8_t handle_set_output_state(SimBrick& brick, const uint8_t* data, std::size_t n,
                                std::vector<uint8_t>&) {
  if (n < 10) return wire::kInsanePacket;
  if (data[0] > 2) return wire::kBadInputOutput;
  Motor& m = brick.motors.motor[data[0]];
  m.power = static_cast<int8_t>(data[1]);
  m.mode = data[2];
  m.regulation = data[3];
  m.turn_ratio = static_cast<int8_t>(data[4]);
  m.run_state = data[5];
  m.tacho_limit = wire::get_u32(data + 6);
  return wire::kSuccess;
}

uint8_t handle_get_output_state(SimBrick& brick, const uint8_t* data, std::size_t n,
                                std::vector<uint8_t>& fields) {
  if (n < 1) return wire::kInsanePacket;
  if (data[0] > 2) return wire::kBadInputOutput;
  const Motor& m = brick.motors.motor[data[0]];
  uint8_t out[22] = {};
  out[0] = data[0];
  out[1] = static_cast<uint8_t>(m.power);
  out[2] = m.mode;
  out[3] = m.regulation;
  out[4] = static_cast<uint8_t>(m.turn_ratio);
  out[5] = m.run_state;
  wire::put_u32(out + 6, m.tacho_limit);
  wire::put_u32(out + 10, static_cast<uint32_t>(m.tacho_count));
  wire::put_u32(out + 14, static_cast<uint32_t>(m.block_tacho_count));
  wire::put_u32(out + 18, static_cast<uint32_t>(m.rotation_count));
  fields.assign(out, out + sizeof out);
  return wire::kSuccess;
}

uint8_t handle_reset_motor_position(SimBrick& brick, const uint8_t* data, std::size_t n,
                                    std::vector<uint8_t>&) {
  if (n < 2) return wire::kInsanePacket;
  if (data[0] > 2) return wire::kBadInputOutput;
  Motor& m = brick.motors.motor[data[0]];
  if (data[1]) m.block_tacho_count = 0;
  else m.rotation_count = 0;
  return wire::kSuccess;
}

}  // namespace sim
