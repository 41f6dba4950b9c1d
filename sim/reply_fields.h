// Reading name fields out of a command and appending little-endian fields
// and name fields to a reply, shared by the brick's command handlers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/wire_constants.h"

namespace sim {

// A 20-byte name field: the characters up to the first zero byte.
inline std::string name_from_field(const uint8_t* field) {
  std::size_t length = 0;
  while (length < wire::kFileNameField && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// A 20-byte name field: at most 19 characters, then zero bytes.
inline void append_name(std::vector<uint8_t>& fields, const std::string& name) {
  const std::size_t at = fields.size();
  fields.resize(at + wire::kFileNameField, 0);
  std::memcpy(fields.data() + at, name.data(), std::min(name.size(), wire::kFileNameField - 1));
}

inline void append_u16(std::vector<uint8_t>& fields, uint32_t value) {
  fields.resize(fields.size() + 2);
  wire::put_u16(fields.data() + fields.size() - 2, value);
}

inline void append_u32(std::vector<uint8_t>& fields, uint32_t value) {
  fields.resize(fields.size() + 4);
  wire::put_u32(fields.data() + fields.size() - 4, value);
}

}  // namespace sim
