// The in-process simulated brick as a medium of a driver context: the `sim`
// and `sim:NAME` entries of the brick list. The one place that knows both
// the driver and the simulated brick; the driver itself carries no
// simulator, so a program that offers `sim` registers it with its context.
#pragma once

#include <string>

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

// Where the robot of an in-process brick stands in its arena, brought up to
// now, and (with_picture) the arena, the path and the robot as SVG.
struct RobotView {
  double x_mm = 0, y_mm = 0, heading_deg = 0;
  bool blocked = false;
  int left_port = 1, right_port = 0;  // the motors (0 A to 2 C) on its wheels
  std::string picture;
};

// The robot of the brick found at resource_name ("SIM::NAME::INDEX"); false
// for a brick of another medium and for a simulated one without an arena.
bool robot_view(brickdrv::DriverContext& context, const std::string& resource_name, bool with_picture,
                RobotView& view);

}  // namespace sim_medium
