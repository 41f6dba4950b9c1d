/*
 * Simulates three motors and answers the telegrams that set, read and reset them. Each handler
 * validates length and port, brings the motors up to the present with motors_advance, and only
 * then uses a motor's state. advance picks powered, braked or coasting from the settings and
 * updates speed and angle to match. The counters are not stored: motor_counts derives them from
 * the angle and the zero marks.
 */
#include "sim/motors.h"

#include <algorithm>
#include <cmath>

#include "protocol/direct_layouts.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

enum class Drive { powered, braked, coasting };

Drive drive_of(const Motor& m) {
  // Needs both the mode bit and a run state other than idle; if either is missing the motor
  // coasts, whatever its power.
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
      // At power 50 the speed is 450 degrees per second, so 20 ms add 9 degrees.
      m.angle_deg += m.speed_dps * dt_ms / 1000.0;
      break;
    case Drive::braked:
      m.speed_dps = 0;
      break;
    case Drive::coasting: {
      const double v0 = m.speed_dps;
      const double run_down_ms = std::fabs(v0) / kCoastLossPerMs;
      // Ends the loss at zero speed, so a long gap cannot turn the motor backwards. From 900
      // degrees per second, 40 ms leave 540, and the mean of 720 adds 28.8 degrees.
      const double t = std::min(dt_ms, run_down_ms);
      const double v1 = v0 - std::copysign(kCoastLossPerMs * t, v0);
      m.angle_deg += (v0 + v1) / 2.0 * t / 1000.0;
      // Exactly 0 once run down, as robot_advance compares the speed with 0.
      m.speed_dps = t < run_down_ms ? v1 : 0;
      break;
    }
  }
}

// A plain cast would round toward zero; floor takes -0.5 to -1.
int64_t shaft_degrees(const Motor& m) { return static_cast<int64_t>(std::floor(m.angle_deg)); }

// Every motor command names its port in the same byte.
static_assert(wire::set_output_state::kFields.port.at == wire::port_query::kPort.at &&
              wire::reset_motor_position::kPort.at == wire::port_query::kPort.at);

uint8_t port_of(const uint8_t* data) { return static_cast<uint8_t>(wire::get(command_data(data), wire::port_query::kPort)); }

bool valid_port(const uint8_t* data, std::size_t n, std::size_t telegram_length, uint8_t& status) {
  if (!carries(n, telegram_length)) {
    status = wire::kInsanePacket;
    return false;
  }
  // The port indexes a three-motor array, so values above 2 are refused before any handler uses
  // them.
  if (port_of(data) > 2) {
    status = wire::kBadInputOutput;
    return false;
  }
  return true;
}

}  // namespace

void motors_init(MotorBank& bank) { bank = MotorBank{}; }

// Must change nothing but the bank it is given: robot_advance runs it on a copy to see whether the
// wheels would turn.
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
  if (!valid_port(data, n, wire::set_output_state::kLength, status)) return status;
  // Has to come before the new settings are stored, as the time since the last advance ran under
  // the old ones.
  motors_advance(brick.motors, sim_now_ms(brick));
  const wire::OutputSettings s = wire::get_output_settings(command_data(data), wire::set_output_state::kFields);
  Motor& m = brick.motors.motor[s.port];
  // The byte is taken as signed: 0xCE gives -50, half power backwards.
  m.power = static_cast<int8_t>(s.power);
  m.mode = s.mode;
  m.regulation = s.regulation;
  m.turn_ratio = static_cast<int8_t>(s.turn_ratio);
  m.run_state = s.run_state;
  m.tacho_limit = s.tacho_limit;
  // Switching the motor on programs a new movement.
  if (m.mode & wire::kMotorOn) m.block_zero = shaft_degrees(m);
  return wire::kSuccess;
}

uint8_t handle_get_output_state(SimBrick& brick, const uint8_t* data, std::size_t n,
                                std::vector<uint8_t>& fields) {
  uint8_t status = wire::kSuccess;
  if (!valid_port(data, n, wire::port_query::kLength, status)) return status;
  motors_advance(brick.motors, sim_now_ms(brick));
  const uint8_t port = port_of(data);
  const Motor& m = brick.motors.motor[port];
  wire::OutputState state;
  state.settings = {port,   static_cast<uint8_t>(m.power), m.mode, m.regulation, static_cast<uint8_t>(m.turn_ratio),
                    m.run_state, m.tacho_limit};
  const MotorCounts counts = motor_counts(m);
  state.tacho_count = counts.tacho;
  state.block_tacho_count = counts.block_tacho;
  state.rotation_count = counts.rotation;
  wire::put_output_state(reply_fields(fields, wire::get_output_state::kReplyLength), state);
  return wire::kSuccess;
}

uint8_t handle_reset_motor_position(SimBrick& brick, const uint8_t* data, std::size_t n,
                                    std::vector<uint8_t>&) {
  uint8_t status = wire::kSuccess;
  if (!valid_port(data, n, wire::reset_motor_position::kLength, status)) return status;
  motors_advance(brick.motors, sim_now_ms(brick));
  const wire::ConstPiece cmd = command_data(data);
  Motor& m = brick.motors.motor[port_of(data)];
  // Moves one zero mark and not the shaft, so the other two counters keep their values.
  if (wire::get(cmd, wire::reset_motor_position::kRelative)) m.block_zero = shaft_degrees(m);
  else m.rotation_zero = shaft_degrees(m);
  return wire::kSuccess;
}

}  // namespace sim
