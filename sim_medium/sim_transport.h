// The in-process simulated brick as a medium: a telegram goes straight to the
// brick and its reply waits in memory until it is received, and until the
// brick's link latency lets it through.
#pragma once

#include <memory>

#include "driver/transport.h"
#include "sim/sim_brick.h"

namespace sim_medium {

std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick);

}  // namespace sim_medium
