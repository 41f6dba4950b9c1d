#include "sim/flash.h"

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

void flash_init(Flash& flash) { flash = Flash{}; }

bool flash_has_file(const Flash& flash, const std::string& name) {
  for (const SimFile& file : flash.files)
    if (file.name == name) return true;
  return false;
}

uint32_t flash_free_bytes(const Flash& flash) {
  uint32_t used = 0;
  for (const SimFile& file : flash.files) used += file.declared_size;
  return used >= kUserFlashBytes ? 0 : kUserFlashBytes - used;
}

uint8_t handle_file_command(SimBrick&, uint8_t, const uint8_t*, std::size_t, std::vector<uint8_t>&) {
  return wire::kUndefinedError;
}

}  // namespace sim
