// The built-in brick's kept flash, as read back from a state file anyone
// may have changed: never a read past the bytes, and what is taken is a
// flash the brick could hold (within its room and file table, names legal,
// no name twice), which it writes back byte for byte. A brick started on it
// answers a walk through its files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/wire_constants.h"
#include "sim/flash_state.h"
#include "sim/sim_brick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > sim::kMaxFlashStateBytes) return 0;  // refused unread by the loader
  const std::string bytes(reinterpret_cast<const char*>(data), size);  // an exact copy
  sim::SimBrick brick;
  sim::sim_init(brick, {});
  const std::size_t factory_files = brick.flash.files.size();
  std::string why;
  if (!sim::flash_state_decode(bytes, brick.flash, why)) {
    if (why.empty() || brick.flash.files.size() != factory_files) std::abort();
    return 0;
  }
  uint64_t declared = 0;
  std::set<std::string> names;
  for (const sim::SimFile& file : brick.flash.files) {
    if (!sim::flash_name_is_legal(file.name, false) || !names.insert(file.name).second) std::abort();
    if (file.data.size() > file.declared_size) std::abort();
    declared += file.declared_size;
  }
  if (declared > sim::kUserFlashBytes || brick.flash.files.size() > sim::kMaxFiles) std::abort();
  if (sim::flash_state_encode(brick.flash) != bytes) std::abort();

  // FIND FIRST "*.*", then FIND NEXT until the search runs out.
  std::vector<uint8_t> find = {wire::kSystemReply, wire::kFindFirst, '*', '.', '*'};
  find.resize(22, 0);
  std::vector<uint8_t> reply = sim::sim_handle(brick, find.data(), find.size());
  for (std::size_t found = 0; reply.size() > 3 && reply[2] == wire::kSuccess; ++found) {
    if (found > brick.flash.files.size()) std::abort();
    const uint8_t next[] = {wire::kSystemReply, wire::kFindNext, reply[3]};
    reply = sim::sim_handle(brick, next, sizeof next);
  }
  sim::sim_release(brick);
  return 0;
}
