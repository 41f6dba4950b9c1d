// What a tarvik::Brick owns, at an address that stays put when the Brick
// moves, so its Motor and Sensor objects keep reaching it. Private to the
// library (not installed).
#pragma once

#include <array>

#include "link/brick_connection.h"

namespace tarvik::impl {

struct BrickState {
  BrickConnection link{};
  // The motors the facade set running and has not stopped since: closing
  // the brick stops them, so a program that ends leaves none running.
  std::array<bool, 3> motor_running{};
};

}  // namespace tarvik::impl
