// What a viewer sees of a simulated brick and its robot at one moment, as
// the JSON the live page reads.
#pragma once

#include <mutex>
#include <string>

#include "sim/sim_brick.h"

namespace sim {

// Brings the brick up to now (under lock) and describes its name, the robot's pose,
// what each sensor reads where it stands, and the motors' powers.
std::string brick_view_json(SimBrick& brick, std::mutex& lock);

}  // namespace sim
