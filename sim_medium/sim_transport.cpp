#include "sim_medium/sim_transport.h"

#include "driver/memory_transport.h"

namespace sim_medium {

std::unique_ptr<brickdrv::Transport> make_sim_transport(sim::SimBrick& brick) {
  auto script = std::make_shared<brickdrv::MemoryScript>();
  script->answer = [&brick](const uint8_t* telegram, std::size_t length) {
    return sim::sim_handle(brick, telegram, length);
  };
  // The brick answers at once, so a reply still queued at the next send is stale.
  return std::make_unique<brickdrv::MemoryTransport>(std::move(script), brickdrv::MemoryRules{.drop_pending = true});
}

}  // namespace sim_medium
