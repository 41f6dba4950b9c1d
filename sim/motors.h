// The brick's three output ports and the motors on them. Each motor is a
// small model: a powered motor turns at a speed proportional to its power, a
// coasting one runs down, a braked one stops at once. The model is advanced
// lazily, from the brick's clock, whenever a motor telegram arrives.
#pragma once

#include <cstdint>

#include "sim/handler.h"

namespace sim {

// An unloaded motor on a fresh battery: degrees per second per percent of power.
inline constexpr double kDegreesPerSecondPerPercent = 9.0;
// A coasting motor loses this much speed (degrees per second) each
// millisecond, so one at full power runs down within 100 ms.
inline constexpr double kCoastLossPerMs = 9.0;

struct Motor {
  // As the last SETOUTPUTSTATE set them.
  int8_t power = 0;
  uint8_t mode = 0;
  uint8_t regulation = 0;
  int8_t turn_ratio = 0;
  uint8_t run_state = 0;
  uint32_t tacho_limit = 0;  // kept and reported; the model does not stop at it
  // The shaft: whole degrees since switch-on are floor(angle_deg).
  double angle_deg = 0;
  double speed_dps = 0;  // signed, degrees per second
  double updated_ms = 0;  // brick time the model was last advanced to
  // Shaft positions (whole degrees) where each counter stands at zero.
  int64_t tacho_zero = 0;     // switch-on; no command the brick takes resets it
  int64_t block_zero = 0;     // last programmed movement, or a relative reset
  int64_t rotation_zero = 0;  // last absolute reset
};

struct MotorBank {
  Motor motor[3];
  // Set by tests: the shaft is blocked and does not turn, whatever the power.
  // Takes effect from the last motor telegram on, as the model is lazy.
  bool stalled[3] = {false, false, false};
};

void motors_init(MotorBank& bank);

// Brings every motor's shaft up to brick time now_ms.
void motors_advance(MotorBank& bank, double now_ms);

// The three counters of a motor as GETOUTPUTSTATE reports them.
struct MotorCounts {
  int32_t tacho = 0;
  int32_t block_tacho = 0;
  int32_t rotation = 0;
};
MotorCounts motor_counts(const Motor& motor);

uint8_t handle_set_output_state(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_get_output_state(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_reset_motor_position(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
