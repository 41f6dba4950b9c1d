/*
 * Connects the simulated bricks to the driver as a medium. Opening an entry finds its brick in the
 * context's registry by index and name, and wraps it in a transport that shares the brick's lock.
 * robot_view goes from a resource name to the same registry and reads the robot under the same
 * lock, so it can run beside open links.
 */
#include "sim_medium/sim_medium.h"

#include "driver/brick_list.h"
#include "driver/driver_context.h"
#include "driver/medium_table.h"
#include "driver/open_run.h"
#include "protocol/name_field.h"
#include "protocol/resource_name.h"
#include "sim/arena_svg.h"
#include "sim/brick_registry.h"
#include "sim_medium/sim_transport.h"

namespace sim_medium {

namespace {

// The context's simulated bricks live in its slot under this key.
constexpr char kRegistrySlot[] = "sim_medium.bricks";

// A bare entry takes the default name and is accepted as it is. Otherwise rest becomes the name,
// and is stored even when the check then refuses it.
bool parse_sim_entry(const std::string& rest, bool bare, brickdrv::BrickEntry& entry) {
  entry.name = bare ? wire::kDefaultBrickName : rest;
  return bare || brickdrv::valid_entry_brick_name(rest);
}

// The place is the entry's index in decimal: index 2 gives "2", which robot_view turns back into a
// number to find the brick.
bool named_sim_entry(const brickdrv::BrickEntry& entry, std::string& name, std::string& place) {
  name = entry.name;
  place = std::to_string(entry.index);
  return true;
}

sim::RegistrySettings registry_settings(const brickdrv::Settings& settings) {
  // Matched to RegistrySettings by position, so the order here must follow that type's.
  return {settings.sim_log,  settings.sim_world, settings.sim_latency_ms,
          settings.sim_link, settings.state_home, settings.sim_fresh};
}

std::unique_ptr<brickdrv::Transport> open_sim_entry(const brickdrv::BrickEntry& entry, brickdrv::OpenRun& run,
                                                    std::string& place) {
  place = std::to_string(entry.index);
  sim::RegisteredBrick& brick =
      simulated_bricks(run.context).brick(entry.index, entry.name, registry_settings(run.settings));
  // The transport keeps a reference to the brick and a pointer to its lock, so the registry must
  // outlive every link opened here.
  return make_sim_transport(brick.brick, &brick.lock, run.settings.bt_gap_ms);
}

// Counts as USB: a USB-only search finds it too.
constexpr brickdrv::Medium kSimMedium{"sim", "SIM", true, parse_sim_entry, open_sim_entry, named_sim_entry};

}  // namespace

void register_sim_medium(brickdrv::DriverContext& context) { context.register_medium(kSimMedium); }

sim::BrickRegistry& simulated_bricks(brickdrv::DriverContext& context) {
  // The slot holds a void pointer, so the cast back below is right only while nothing but a
  // BrickRegistry is stored under this key. The log callback keeps a reference to context, which
  // must outlive the registry.
  const std::shared_ptr<void> slot = context.slot(kRegistrySlot, [&context] {
    // What the bricks have to say goes to the context's log.
    return std::static_pointer_cast<void>(std::make_shared<sim::BrickRegistry>(
        [&context](const std::string& line) { context.log(brickdrv::LogLevel::warning, line); }));
  });
  return *static_cast<sim::BrickRegistry*>(slot.get());
}

bool robot_view(brickdrv::DriverContext& context, const std::string& resource_name, bool with_picture,
                RobotView& view) {
  const wire::ResourceName found = wire::parse_resource_name(resource_name);
  // Digits only, nine at most, so stoul below can neither throw nor overflow: 999999999 fits in 32
  // bits.
  if (found.prefix != kSimMedium.resource_prefix || found.place.empty() ||
      found.place.find_first_not_of("0123456789") != std::string::npos || found.place.size() > 9)
    return false;
  sim::RegisteredBrick* brick = simulated_bricks(context).made(std::stoul(found.place), found.name);
  if (!brick) return false;
  // Held to the end, so the pose and the picture show the same instant even while a link drives
  // the brick.
  std::lock_guard hold(brick->lock);
  sim::sim_advance(brick->brick);
  if (!brick->brick.robot) return false;
  const sim::RobotWorld& robot = *brick->brick.robot;
  view = {robot.pose.x, robot.pose.y, robot.pose.heading_deg, robot.blocked,
          robot.arena.robot.left_port, robot.arena.robot.right_port, {}};
  if (with_picture) view.picture = sim::arena_svg(robot);
  return true;
}

}  // namespace sim_medium
