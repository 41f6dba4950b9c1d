// A simulated brick's robot and arena, read beside the link: what a page
// shows of the robot costs the brick no telegram.
#include <tarvik/brick.h>

#include "sim_medium/sim_medium.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/context_state.h"

namespace tarvik::inline v0 {

namespace {

// Three outcomes: an error for a null state or a closed brick, an empty optional when robot_view()
// finds no robot under the resource name, else the view. with_picture asks for the drawing too,
// which robot_pose() has no use for.
Result<std::optional<sim_medium::RobotView>> robot_of(detail::BrickState* state, bool with_picture) {
  if (!state) return detail::closed_error();
  sim_medium::RobotView view;
  {
    // The call lives only for the open check and ends with this block, so the arena is read
    // without holding the brick.
    detail::BrickCall call(*state);
    if (!call.open()) return detail::closed_error();
  }
  if (!sim_medium::robot_view(state->context->driver, state->resource_name, with_picture, view))
    return std::optional<sim_medium::RobotView>();
  return std::optional<sim_medium::RobotView>(std::move(view));
}

}  // namespace

Result<std::optional<RobotPose>> Brick::robot_pose() {
  auto robot = robot_of(state_.get(), false);
  if (!robot) return robot.error();
  if (!robot.value()) return std::optional<RobotPose>();
  const sim_medium::RobotView& view = *robot.value();
  const DrivePorts wheels{static_cast<MotorPort>(view.left_port), static_cast<MotorPort>(view.right_port)};
  return std::optional<RobotPose>(RobotPose{view.x_mm, view.y_mm, view.heading_deg, view.blocked, wheels});
}

Result<std::optional<std::string>> Brick::arena_picture() {
  auto robot = robot_of(state_.get(), true);
  if (!robot) return robot.error();
  if (!robot.value()) return std::optional<std::string>();
  // Moved, not copied: the view is a local that ends with this method.
  return std::optional<std::string>(std::move(robot.value()->picture));
}

}  // namespace tarvik::inline v0
