// Turns the roles typed at the set-up's port questions into port numbers.
#pragma once

#include "session/console_state.h"

// Role code stored for an answer that was not a whole number: it names no role.
inline constexpr int kNoRole = -1;

// For each port in turn, the role typed for it sets that role's port field;
// so the later port wins, and a role no port named keeps its old port.
void derive_motor_ports(ConsoleState& state);
void derive_sensor_ports(ConsoleState& state);
