// A program linked with the driver library alone, no simulated brick: it
// builds only while the driver needs nothing of the simulator, and the driver
// must not know the `sim` entry that only the programs' own media add.
#include <cstdio>

#include "driver/brick_list.h"
#include "driver/driver_context.h"
#include "driver/driver_device.h"

int main() {
  brickdrv::Settings settings;
  settings.bricks = "sim sim:NXT serial:/dev/null";
  brickdrv::DriverContext context(settings);
  const brickdrv::ParsedBrickList list = brickdrv::parse_brick_list(context, settings.bricks);
  const bool sim_unknown = context.find_medium("sim") == nullptr && list.rejected.size() == 2 &&
                           list.entries.size() == 1 && context.find_medium("serial") != nullptr;
  // The search runs as in any program (and finds no brick listed as sim).
  brickdrv::DriverStatus status{};
  brickdrv::DriverDevice::destroy_device_search(brickdrv::DriverDevice::create_device_search(context, 0, 1, status));
  std::printf("%s\n", sim_unknown ? "the driver alone knows no sim entry" : "the driver knows sim");
  return sim_unknown ? 0 : 1;
}
