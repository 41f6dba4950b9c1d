// The motor operations: start, stop, read and reset the counters, and run a
// motor until its rotation count reaches a target.
#pragma once

#include <cstdint>

#include "link/brick_connection.h"

// Each sender returns the transport's count unchanged.
uint32_t motor_forward(BrickConnection& link, int port, int power);
uint32_t motor_reverse(BrickConnection& link, int port, int power);  // sends the power negated
uint32_t motor_stop(BrickConnection& link, int port, bool brake);
uint32_t motor_brake(BrickConnection& link, int port);
uint32_t motor_coast(BrickConnection& link, int port);
uint32_t motor_reset_position(BrickConnection& link, int port, uint8_t relative);

// Coasts OUT_A, OUT_B and OUT_C, whatever runs there; true when all three
// stops went out. The stop of every way out of the console.
bool motor_stop_all(BrickConnection& link);

// Degrees since the brick last reset the rotation counter. When no reply is
// stored it reads the 0x01 fill, 16843009, and link.status holds the failure.
int32_t motor_rotation_count(BrickConnection& link, int port);

enum class RunToOutcome {
  reached,      // a reading at or past the target
  stalled,      // the count did not move toward the target for kRunToStallMs
  link_failed,  // a reading did not come back
  stopped,      // a stop was requested (the connection's stop flag); the request stays pending
};

// How long motor_run_to waits for the count to move toward the target.
inline constexpr int64_t kRunToStallMs = 500;

// Runs the motor toward the target (the direction is chosen once, from the
// first reading), polls the count with no pause, and stops the motor with
// the brake flag on every outcome. Overshoot is not corrected.
RunToOutcome motor_run_to(BrickConnection& link, int port, int power, int32_t target, bool brake);
