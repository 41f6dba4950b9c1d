// The in-process simulated brick as a medium of a driver context: the `sim`
// and `sim:NAME` entries of the brick list. The one place that knows both
// the driver and the simulated brick; the driver itself carries no
// simulator, so a program that offers `sim` registers it with its context.
#pragma once

namespace brickdrv {
class DriverContext;
}

namespace sim {
class BrickRegistry;
}

namespace sim_medium {

// Adds the `sim` medium to context; calling it again changes nothing.
void register_sim_medium(brickdrv::DriverContext& context);

// The simulated bricks of context, made at the first use and released with
// the context (whose devices must be closed by then).
sim::BrickRegistry& simulated_bricks(brickdrv::DriverContext& context);

}  // namespace sim_medium
