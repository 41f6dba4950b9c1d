#include "sim_medium/sim_medium.h"

#include "driver/brick_list.h"
#include "driver/medium_table.h"
#include "protocol/name_field.h"
#include "sim/brick_registry.h"
#include "sim_medium/sim_transport.h"

namespace sim_medium {

namespace {

bool parse_sim_entry(const std::string& rest, bool bare, brickdrv::BrickEntry& entry) {
  entry.name = bare ? wire::kDefaultBrickName : rest;
  return bare || brickdrv::valid_entry_brick_name(rest);
}

std::unique_ptr<brickdrv::Transport> open_sim_entry(const brickdrv::BrickEntry& entry, brickdrv::BluetoothSearch&,
                                                    std::string& place) {
  place = std::to_string(entry.index);
  return make_sim_transport(sim::registry_brick(entry.index, entry.name));
}

// Counts as USB: a USB-only search finds it too.
constexpr brickdrv::Medium kSimMedium{"sim", "SIM", true, parse_sim_entry, open_sim_entry};

}  // namespace

void register_sim_medium() { brickdrv::register_medium(kSimMedium); }

}  // namespace sim_medium
