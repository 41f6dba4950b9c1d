/*
 * Keeps a table of modules and answers the commands that search it and that read or write a
 * module's I/O map. handle_module_command checks that the telegram is long enough for its opcode
 * and passes it on. A first request stores pattern, position and owner in a free search slot,
 * whose index is the handle; later requests continue from there until nothing matches or the
 * handle is closed. I/O-map requests use no handle and find their module by id. modules_init has
 * to fill the table before anything can match.
 */
#include "sim/modules.h"

#include <algorithm>
#include <cstring>

#include "protocol/system_layouts.h"
#include "sim/flash.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

struct ModuleFigures {
  const char* name;
  uint32_t id;
  uint32_t size;
  uint16_t io_map_size;
};

// Searches report modules in the order of these rows, as modules_init copies them one by one.
constexpr ModuleFigures kModules[] = {
    {"Command.mod", 0x00010001, 0x0001C0A4, 0x0030}, {"Output.mod", 0x00020001, 0x00000C48, 0x0090},
    {"Input.mod", 0x00030001, 0x00000D28, 0x00A0},   {"Button.mod", 0x00040001, 0x000002E0, 0x001C},
    {"Comm.mod", 0x00050001, 0x00004A58, 0x04E0},    {"IOCtrl.mod", 0x00060001, 0x00000140, 0x0004},
    {"Led.mod", 0x00070001, 0x00000100, 0x0004},     {"Sound.mod", 0x00080001, 0x00001320, 0x0020},
    {"Loader.mod", 0x00090001, 0x00000A14, 0x0004},  {"Display.mod", 0x000A0001, 0x00001C60, 0x0350},
    {"LowSpeed.mod", 0x000B0001, 0x00000D00, 0x00D0}, {"UI.mod", 0x000C0001, 0x00003E48, 0x0030},
};

void put_module(std::vector<uint8_t>& fields, uint8_t handle, const SimModule& module) {
  wire::put_found_module(reply_fields(fields, wire::module_reply::kLength),
                         {handle, module.name, module.id, module.size, static_cast<uint16_t>(module.io_map.size())});
}

// Index of the first module at or after `from` that matches, or the table size.
std::size_t next_match(const ModuleTable& table, const std::string& pattern, std::size_t from) {
  for (std::size_t i = from; i < table.modules.size(); ++i)
    if (flash_pattern_matches(pattern, table.modules[i].name)) return i;
  return table.modules.size();
}

SimModule* module_by_id(ModuleTable& table, uint32_t id) {
  for (SimModule& module : table.modules)
    if (module.id == id) return &module;
  return nullptr;
}

// Looks for a match before a free handle, so a legal pattern that fits nothing answers
// kModuleNotFound even with every handle taken, and uses none up.
uint8_t request_first(ModuleTable& table, uint32_t owner, const std::string& pattern, std::vector<uint8_t>& fields) {
  if (!flash_name_is_legal(pattern, true)) return wire::kIllegalFileName;
  const std::size_t found = next_match(table, pattern, 0);
  if (found == table.modules.size()) return wire::kModuleNotFound;
  std::size_t h = 0;
  while (h < kModuleHandles && table.searches[h].open) ++h;
  if (h == kModuleHandles) return wire::kNoMoreHandles;
  table.searches[h] = {true, pattern, found, owner};
  put_module(fields, static_cast<uint8_t>(h), table.modules[found]);
  return wire::kSuccess;
}

// The range test comes first because the handle indexes the array.
uint8_t check_search(const ModuleTable& table, uint8_t handle) {
  if (handle >= kModuleHandles) return wire::kIllegalHandle;
  return table.searches[handle].open ? wire::kSuccess : wire::kHandleAlreadyClosed;
}

uint8_t request_next(ModuleTable& table, uint8_t handle, std::vector<uint8_t>& fields) {
  const uint8_t check = check_search(table, handle);
  if (check != wire::kSuccess) {
    put_handle(fields, handle);
    return check;
  }
  ModuleSearch& search = table.searches[handle];
  // Starting one past the last find keeps a module from being reported twice. For the pattern
  // "Output.mod" the first request finds index 1; this one looks from 2, finds nothing and ends
  // the search.
  const std::size_t found = next_match(table, search.pattern, search.index + 1);
  if (found == table.modules.size()) {
    // A further request on this handle answers kHandleAlreadyClosed until a new search takes the
    // slot.
    search = ModuleSearch{};  // the search is over: its handle is given back
    put_handle(fields, handle);
    return wire::kModuleNotFound;
  }
  search.index = found;
  put_module(fields, handle, table.modules[found]);
  return wire::kSuccess;
}

uint8_t close_search(ModuleTable& table, uint8_t handle, std::vector<uint8_t>& fields) {
  put_handle(fields, handle);
  const uint8_t check = check_search(table, handle);
  if (check == wire::kSuccess) table.searches[handle] = ModuleSearch{};
  return check;
}

// The module id, offset and count that begin both IO-map requests; the
// reply echoes the id.
struct IoMapRequest {
  SimModule* module;  // null when no module has the id
  std::size_t offset;
  std::size_t count;
};

// Puts the id in the reply before anything is checked, so a refusal by either caller still carries
// it. The telegram must already be known to hold id, offset and count.
IoMapRequest io_map_request(ModuleTable& table, const uint8_t* data, std::vector<uint8_t>& fields) {
  const wire::ConstPiece cmd = command_data(data);
  const uint32_t id = wire::get(cmd, wire::io_map_command::kModuleId);
  wire::put(reply_fields(fields, wire::io_map_reply::kLength), wire::io_map_reply::kModuleId, id);
  return {module_by_id(table, id), wire::get(cmd, wire::io_map_command::kOffset),
          wire::get(cmd, wire::io_map_command::kCount)};
}

uint8_t read_io_map(ModuleTable& table, const uint8_t* data, std::vector<uint8_t>& fields) {
  const IoMapRequest request = io_map_request(table, data, fields);
  SimModule* module = request.module;
  const std::size_t offset = request.offset;
  const std::size_t count = request.count;
  if (!module) return wire::kModuleNotFound;
  // The end of the range may equal the map size: in the 144 bytes of Output.mod, offset 140 leaves
  // room for a count of 4 but not 5.
  if (offset + count > module->io_map.size() || count > wire::kMaxIoMapReadChunk) return wire::kOutOfBoundary;
  // Lengthens the reply to make room for the data; the id already written is kept. A new piece is
  // needed since the resize may move the bytes.
  const wire::Piece reply = reply_fields(fields, wire::io_map_reply::kData + count);
  wire::put(reply, wire::io_map_reply::kCount, static_cast<uint32_t>(count));
  std::memcpy(reply.at(wire::io_map_reply::kData), module->io_map.data() + offset, count);
  return wire::kSuccess;
}

uint8_t write_io_map(ModuleTable& table, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  const IoMapRequest request = io_map_request(table, data, fields);
  SimModule* module = request.module;
  const std::size_t offset = request.offset;
  const std::size_t count = request.count;
  if (!module) return wire::kModuleNotFound;
  // The dispatcher has checked only the head, so the data length is tested here, before the copy
  // reads that far. Every refusal comes before the copy and leaves the map as it was.
  if (!carries(n, wire::io_map_command::kData + count)) return wire::kUndefinedError;  // fewer data bytes than the count says
  if (offset + count > module->io_map.size()) return wire::kOutOfBoundary;
  std::memcpy(module->io_map.data() + offset, command_data(data).at(wire::io_map_command::kData), count);
  wire::put(reply_fields(fields, wire::io_map_reply::kLength), wire::io_map_reply::kCount,
            static_cast<uint32_t>(count));
  return wire::kSuccess;
}

}  // namespace

void modules_init(ModuleTable& table) {
  table = ModuleTable{};
  for (const ModuleFigures& figures : kModules) {
    SimModule module{figures.name, figures.id, figures.size, std::vector<uint8_t>(figures.io_map_size)};
    // Recognisable contents: the module number of the id, then counting up.
    for (std::size_t i = 0; i < module.io_map.size(); ++i)
      module.io_map[i] = static_cast<uint8_t>((figures.id >> 16) + i);
    table.modules.push_back(std::move(module));
  }
}

void modules_close_owned(ModuleTable& table, uint32_t owner) {
  for (ModuleSearch& search : table.searches)
    if (search.open && search.owner == owner) search = ModuleSearch{};
}

uint8_t handle_module_command(SimBrick& brick, uint8_t opcode, const uint8_t* data, std::size_t n,
                              std::vector<uint8_t>& fields) {
  ModuleTable& table = brick.modules;
  const wire::ConstPiece cmd = command_data(data);
  const bool has_handle = carries(n, wire::handle_command::kLength);
  // Read on demand, as the handle byte may be touched only once has_handle is known to be true.
  const auto handle = [&] { return static_cast<uint8_t>(wire::get(cmd, wire::handle_command::kHandle)); };
  const bool has_io_map_head = carries(n, wire::io_map_command::kLength);
  switch (opcode) {
    case wire::kRequestFirstModule:
      return carries(n, wire::name_command::kLength)
                 ? request_first(table, brick.client, wire::get_name(cmd, wire::name_command::kName), fields)
                 : wire::kUndefinedError;
    case wire::kRequestNextModule:
      return has_handle ? request_next(table, handle(), fields) : wire::kUndefinedError;
    case wire::kCloseModuleHandle:
      return has_handle ? close_search(table, handle(), fields) : wire::kUndefinedError;
    case wire::kReadIoMap:
      return has_io_map_head ? read_io_map(table, data, fields) : wire::kUndefinedError;
    case wire::kWriteIoMap:
      return has_io_map_head ? write_io_map(table, data, n, fields) : wire::kUndefinedError;
    default:
      return wire::kUnknownOpcode;
  }
}

}  // namespace sim
