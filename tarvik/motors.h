/// \file
/// Motors on the output ports (0 to 2 for A to C): `motor_forward`,
/// `motor_reverse` (power 0 to 100), `motor_brake`, `motor_coast`, the
/// rotation counter (`motor_rotation_count`, `motor_reset_position`) and
/// `motor_run_to`, which runs a motor until its count reaches a target.
/// The senders return what the driver moved (0 on failure, the reason in the
/// connection's status).
#pragma once

#include "commands/motor_control.h"
#include "tarvik/simulated_brick.h"
