// The firmware modules of the brick and their I/O maps.
//
// Twelve modules ("Command.mod" .. "UI.mod") with their published ids. A
// module search by pattern ("*.mod", "Output.mod") holds one of a few module
// handles until CLOSE MODULE HANDLE or until it runs out. I/O maps are read
// and written at an offset; a range outside the map is refused with "out of
// boundary" and changes nothing.
#pragma once

#include <array>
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

inline constexpr std::size_t kModuleHandles = 8;

struct ModuleSearch {
  bool open = false;
  std::string pattern;
  std::size_t index = 0;  // the module found last
  uint32_t owner = 0;     // the connection that opened it
};

struct ModuleTable {
  std::vector<SimModule> modules;
  std::array<ModuleSearch, kModuleHandles> searches{};
};

void modules_init(ModuleTable& table);

// Closes every module search `owner` holds.
void modules_close_owned(ModuleTable& table, uint32_t owner);

// System commands on modules (REQUEST FIRST/NEXT MODULE, CLOSE MODULE HANDLE,
// READ/WRITE IO MAP). The opcode selects the operation.
uint8_t handle_module_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                              std::vector<uint8_t>& fields);

}  // namespace sim
