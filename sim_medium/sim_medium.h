// The in-process simulated brick as a row of the driver's medium table: the
// `sim` and `sim:NAME` entries of TARVIK_BRICKS. The one place that knows
// both the driver and the simulated brick; the driver itself carries no
// simulator, so a program that offers `sim` adds the row at start-up.
#pragma once

namespace sim_medium {

// Adds the `sim` row; calling it again changes nothing.
void register_sim_medium();

}  // namespace sim_medium
