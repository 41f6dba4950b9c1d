#include "bench_context.h"

#include "sim_medium/sim_medium.h"

brickdrv::DriverContext& bench_context() {
  static brickdrv::DriverContext context;
  static const bool offered = (sim_medium::register_sim_medium(context), true);
  (void)offered;
  // Benchmarks set the brick list as they go.
  context.set_settings(brickdrv::settings_from_environment());
  return context;
}
