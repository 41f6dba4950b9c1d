// Byte layouts of the system commands on files and modules: how the driver's
// file and module objects build their commands and where the reply fields sit.
// Reply offsets count from the reply telegram's first byte (0x02).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/wire_constants.h"

namespace brickdrv {

// Command bytes from the opcode on (the type byte is added by the exchange).
struct SystemCommand {
  uint8_t bytes[wire::kMaxTelegram - 1] = {};
  std::size_t length = 0;
};

namespace layout {

inline constexpr std::size_t kHandle = 3;          // every file and module-search reply
inline constexpr std::size_t kOpenReadSize = 4;    // OPEN READ: file size (4)
inline constexpr std::size_t kAppendRoom = 4;      // OPEN APPEND DATA: available size (4)
inline constexpr std::size_t kTransferCount = 4;   // READ, WRITE: bytes moved (2)
inline constexpr std::size_t kReadData = 6;        // READ: data
inline constexpr std::size_t kFindName = 4;        // FIND FIRST/NEXT: file name (20)
inline constexpr std::size_t kFindSize = 24;       // FIND FIRST/NEXT: file size (4)
inline constexpr std::size_t kFindEnd = 28;
inline constexpr std::size_t kModuleName = 4;      // REQUEST FIRST/NEXT MODULE: name (20)
inline constexpr std::size_t kModuleId = 24;       // id (4)
inline constexpr std::size_t kModuleSize = 28;     // size (4)
inline constexpr std::size_t kModuleIoMapSize = 32;  // I/O map size (2)
inline constexpr std::size_t kModuleEnd = 34;
inline constexpr std::size_t kIoMapCount = 7;      // READ/WRITE IO MAP: bytes moved (2)
inline constexpr std::size_t kIoMapData = 9;       // READ IO MAP: data

}  // namespace layout

// A name in its 20-byte zero-padded field (at most 19 characters kept).
inline void put_name_field(uint8_t* field, const std::string& name) {
  std::memset(field, 0, wire::kFileNameField);
  std::memcpy(field, name.data(), std::min(name.size(), wire::kFileNameField - 1));
}

// The characters of a 20-byte name field up to its first zero byte.
inline std::string name_from_field(const uint8_t* field) {
  std::size_t length = 0;
  while (length < wire::kFileNameField - 1 && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// OPEN READ, OPEN APPEND DATA, DELETE, FIND FIRST, REQUEST FIRST MODULE.
inline SystemCommand name_command(uint8_t opcode, const std::string& name) {
  SystemCommand c;
  c.bytes[0] = opcode;
  put_name_field(c.bytes + 1, name);
  c.length = 1 + wire::kFileNameField;
  return c;
}

// OPEN WRITE, OPEN WRITE LINEAR, OPEN WRITE DATA.
inline SystemCommand name_size_command(uint8_t opcode, const std::string& name, uint32_t size) {
  SystemCommand c = name_command(opcode, name);
  wire::put_u32(c.bytes + c.length, size);
  c.length += 4;
  return c;
}

// CLOSE, FIND NEXT, REQUEST NEXT MODULE, CLOSE MODULE HANDLE.
inline SystemCommand handle_command(uint8_t opcode, uint8_t handle) {
  SystemCommand c;
  c.bytes[0] = opcode;
  c.bytes[1] = handle;
  c.length = 2;
  return c;
}

inline SystemCommand read_command(uint8_t handle, uint16_t count) {
  SystemCommand c = handle_command(wire::kRead, handle);
  wire::put_u16(c.bytes + 2, count);
  c.length = 4;
  return c;
}

// count at most kMaxWriteChunk.
inline SystemCommand write_command(uint8_t handle, const uint8_t* data, std::size_t count) {
  SystemCommand c = handle_command(wire::kWrite, handle);
  std::memcpy(c.bytes + 2, data, count);
  c.length = 2 + count;
  return c;
}

inline SystemCommand read_io_map_command(uint32_t module_id, uint16_t offset, uint16_t count) {
  SystemCommand c;
  c.bytes[0] = wire::kReadIoMap;
  wire::put_u32(c.bytes + 1, module_id);
  wire::put_u16(c.bytes + 5, offset);
  wire::put_u16(c.bytes + 7, count);
  c.length = 9;
  return c;
}

// count at most kMaxIoMapWriteChunk.
inline SystemCommand write_io_map_command(uint32_t module_id, uint16_t offset, const uint8_t* data,
                                          uint16_t count) {
  SystemCommand c = read_io_map_command(module_id, offset, count);
  c.bytes[0] = wire::kWriteIoMap;
  std::memcpy(c.bytes + 9, data, count);
  c.length = 9 + count;
  return c;
}

}  // namespace brickdrv
