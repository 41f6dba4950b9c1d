#include "sim/motors.h"

#include <algorithm>
#include <cmath>

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

enum class Drive { powered, braked, coasting };

Drive drive_of(const Motor& m) {
  const bool on = (m.mode & wire::kMotorOn) && m.run_state != wire::kRunStateIdle;
  if (on && m.power != 0) return Drive::powered;
  if (on && (m.mode & wire::kBrake)) return Drive::braked;
  return Drive::coasting;  // switched off, or on at power 0 without the brake
}

void advance(Motor& m, bool stalled, double now_ms) {
  const double dt_ms = now_ms - m.updated_ms;
  m.updated_ms = now_ms;
  if (dt_ms <= 0) return;
  if (stalled) {
    m.speed_dps = 0;
    return;
  }
  switch (drive_of(m)) {
    case Drive::powered:
      // Speed regulation holds the set speed; it is reached at once.
      m.speed_dps = kDegreesPerSecondPerPercent * m.power;
      m.angle_deg += m.speed_dps * dt_ms / 1000.0;
      break;
    case Drive::braked:
      m.speed_dps = 0;
      break;
    case Drive::coasting: {
      const double v0 = m.speed_dps;
      const double run_down_ms = std::fabs(v0) / kCoastLossPerMs;
      const double t = std::min(dt_ms, run_down_ms);
      const double v1 = v0 - std::copysign(kCoastLossPerMs * t, v0);
      m.angle_deg += (v0 + v1) / 2.0 * t / 1000.0;
      m.speed_dps = t < run_down_ms ? v1 : 0;
      break;
    }
  }
}

int64_t shaft_degrees(const Motor& m) { return static_cast<int64_t>(std::floor(m.angle_deg)); }

bool valid_port(const uint8_t* data, std::size_t n, std::size_t needed, uint8_t& status) {
  if (n < needed) {
    status = wire::kInsanePacket;
    return false;
  }
  if (data[0] > 2) {
    status = wire::kBadInputOutput;
    return false;
  }
  return true;
}

}  // namespace

void motors_init(MotorBank& bank) { bank = MotorBank{}; }

void motors_advance(MotorBank& bank, double now_ms) {
  for (int port = 0; port < 3; ++port) advance(bank.motor[port], bank.stalled[port], now_ms);
}

MotorCounts motor_counts(const Motor& m) {
  const int64_t shaft = shaft_degrees(m);
  return {static_cast<int32_t>(shaft - m.tacho_zero), static_cast<int32_t>(shaft - m.block_zero),
          static_cast<int32_t>(shaft - m.rotation_zero)};
}

uint8_t handle_set_output_state(SimBrick& brick, const uint8_t* data, std::size_t n,
                                std::vector<uint8_t>&) {
  uint8_t status = wire::kSuccess;
  if (!valid_port(data, n, 10, status)) return status;
  motors_advance(brick.motors, sim_now_ms(brick));
  Motor& m = brick.motors.motor[data[0]];
  m.power = static_cast<int8_t>(data[1]);
  m.mode = data[2];
  m.regulation = data[3];
  m.turn_ratio = static_cast<int8_t>(data[4]);
  m.run_state = data[5];
  m.tacho_limit = wire::get_u32(data + 6);
  // Switching the motor on programs a new movement.
  if (m.mode & wire::kMotorOn) m.block_zero = shaft_degrees(m);
  return wire::kSuccess;
}

uint8_t handle_get_output_state(SimBrick& brick, const uint8_t* data, std::size_t n,
                                std::vector<uint8_t>& fields) {
  uint8_t status = wire::kSuccess;
  if (!valid_port(data, n, 1, status)) return status;
  motors_advance(brick.motors, sim_now_ms(brick));
  const Motor& m = brick.motors.motor[data[0]];
  uint8_t out[22] = {};
  out[0] = data[0];
  out[1] = static_cast<uint8_t>(m.power);
  out[2] = m.mode;
  out[3] = m.regulation;
  out[4] = static_cast<uint8_t>(m.turn_ratio);
  out[5] = m.run_state;
  wire::put_u32(out + 6, m.tacho_limit);
  const MotorCounts counts = motor_counts(m);
  wire::put_u32(out + 10, static_cast<uint32_t>(counts.tacho));
  wire::put_u32(out + 14, static_cast<uint32_t>(counts.block_tacho));
  wire::put_u32(out + 18, static_cast<uint32_t>(counts.rotation));
  fields.assign(out, out + sizeof out);
  return wire::kSuccess;
}

uint8_t handle_reset_motor_position(SimBrick& brick, const uint8_t* data, std::size_t n,
                                    std::vector<uint8_t>&) {
  uint8_t status = wire::kSuccess;
  if (!valid_port(data, n, 2, status)) return status;
  motors_advance(brick.motors, sim_now_ms(brick));
  Motor& m = brick.motors.motor[data[0]];
  if (data[1]) m.block_zero = shaft_degrees(m);
  else m.rotation_zero = shaft_degrees(m);
  return wire::kSuccess;
}

}  // namespace sim
