// The simulated bricks that live inside this process, one per `sim` entry of
// the brick list. They persist for the whole process, so a brick keeps its
// motors, files and name across a close and a reopen, as a real one does.
#pragma once

#include <cstddef>
#include <string>

#include "sim/sim_brick.h"

namespace sim {

// The brick for entry `index` of the list; created on first use with `name`,
// with the flash it kept under $XDG_STATE_HOME/tarvik/sim/NAME (see
// state_folder.h; TARVIK_SIM_FRESH=1 starts it as a new brick instead).
// TARVIK_SIM_LOG names a file that receives every telegram as a text line;
// TARVIK_SIM_WORLD fixes sensor readings and devices, and may put the
// robot in an arena whose trace is written when the process ends (see
// world_parse); TARVIK_SIM_LATENCY_MS holds every reply back that long (see
// LinkLatency).
SimBrick& registry_brick(std::size_t index, const std::string& name);

}  // namespace sim
