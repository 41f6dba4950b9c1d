// The brick's user flash: its files and the handles open on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/handler.h"

namespace sim {

struct SimFile {
  std::string name;
  std::vector<uint8_t> data;
  uint32_t declared_size = 0;
};

inline constexpr uint32_t kUserFlashBytes = 131072;

struct Flash {
  std::vector<SimFile> files;
};

void flash_init(Flash& flash);
bool flash_has_file(const Flash& flash, const std::string& name);
uint32_t flash_free_bytes(const Flash& flash);

// System commands on files (OPEN READ .. FIND NEXT, OPEN WRITE LINEAR/DATA,
// OPEN APPEND DATA). The opcode selects the operation.
uint8_t handle_file_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                            std::vector<uint8_t>& fields);

}  // namespace sim
