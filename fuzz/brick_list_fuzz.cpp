// TARVIK_BRICKS on arbitrary text: every entry is taken or rejected, a taken
// one names a medium of the table, and a brick name it gives is one an entry
// may give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/brick_list.h"
#include "driver/driver_context.h"
#include "sim_medium/sim_medium.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static brickdrv::DriverContext context;
  static const bool registered = (sim_medium::register_sim_medium(context), true);
  (void)registered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const brickdrv::ParsedBrickList list = brickdrv::parse_brick_list(context, text);
  for (const brickdrv::BrickEntry& entry : list.entries) {
    if (entry.medium == nullptr) std::abort();
    if (!entry.name.empty() && !brickdrv::valid_entry_brick_name(entry.name)) std::abort();
  }
  if (list.entries.size() + list.rejected.size() > text.size() + 1) std::abort();
  return 0;
}
