// The firmware modules of the brick and their I/O maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/handler.h"

namespace sim {

struct SimModule {
  std::string name;
  uint32_t id = 0;
  uint32_t size = 0;
  std::vector<uint8_t> io_map;
};

struct ModuleTable {
  std::vector<SimModule> modules;
};

void modules_init(ModuleTable& table);

// System commands on modules (REQUEST FIRST/NEXT MODULE, CLOSE MODULE HANDLE,
// READ/WRITE IO MAP). The opcode selects the operation.
uint8_t handle_module_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                              std::vector<uint8_t>& fields);

}  // namespace sim
