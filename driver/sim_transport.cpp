#include "driver/sim_transport.h"

#include "driver/memory_transport.h"

namespace brickdrv {

std::unique_ptr<Transport> make_sim_transport(sim::SimBrick& brick) {
  auto script = std::make_shared<MemoryScript>();
  script->answer = [&brick](const uint8_t* telegram, std::size_t length) {
    return sim::sim_handle(brick, telegram, length);
  };
  // The brick answers at once, so a reply still queued at the next send is stale.
  return std::make_unique<MemoryTransport>(std::move(script), MemoryRules{.drop_pending = true});
}

}  // namespace brickdrv
