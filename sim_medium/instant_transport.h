// The in-process brick with no link model: a telegram goes straight to the
// brick and its reply waits in a buffer of this link's own until it is
// received, with no allocation or clock read per telegram.
#pragma once

#include <memory>

#include "driver/transport.h"
#include "sim_medium/sim_connection.h"

namespace sim_medium {

std::unique_ptr<brickdrv::Transport> make_instant_transport(std::shared_ptr<SimConnection> connection);

}  // namespace sim_medium
