// The one driver context of the facade's bricks until the facade takes a
// context of its own: the simulated medium offered, the log silent, the
// settings read from the environment afresh at each open. Private to the
// library (not installed).
#pragma once

#include "driver/driver_context.h"
#include "sim_medium/sim_medium.h"

namespace tarvik::impl {

inline brickdrv::DriverContext& process_context() {
  static brickdrv::DriverContext context;
  static const bool offered = (sim_medium::register_sim_medium(context), true);
  (void)offered;
  context.set_settings(brickdrv::settings_from_environment());
  return context;
}

}  // namespace tarvik::impl
