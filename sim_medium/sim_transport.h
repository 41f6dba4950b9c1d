// The in-process simulated brick as a medium: a telegram goes straight to the
// brick and its reply waits in memory until it is received, and until the
// brick's link latency lets it through.
#pragma once

#include <memory>
#include <mutex>

#include "driver/transport.h"
#include "sim/sim_brick.h"

namespace sim_medium {

// lock, when given, is held around everything the link does to the brick, so
// links on several threads may share one brick. gap_setting_ms is
// Settings::bt_gap_ms.
std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick, std::mutex* lock = nullptr,
                                                        int gap_setting_ms = -1);

}  // namespace sim_medium
