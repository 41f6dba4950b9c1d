#include "bench_context.h"

#include "sim_medium/sim_medium.h"
#include "support/fresh_state_home.h"

brickdrv::DriverContext& bench_context() {
  static brickdrv::DriverContext context;
  // Its bricks keep their flash in a state folder of the run's own, never the user's.
  static const bool offered = (sim_medium::register_sim_medium(context), testing_support::use_fresh_state_home(), true);
  (void)offered;
  // Benchmarks set the brick list as they go.
  context.set_settings(brickdrv::settings_from_environment());
  return context;
}
