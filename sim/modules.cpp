#include "sim/modules.h"

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

void modules_init(ModuleTable& table) { table = ModuleTable{}; }

uint8_t handle_module_command(SimBrick&, uint8_t, const uint8_t*, std::size_t, std::vector<uint8_t>&) {
  return wire::kModuleNotFound;
}

}  // namespace sim
