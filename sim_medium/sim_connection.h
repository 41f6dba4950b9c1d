// One link's connection to an in-process brick: the client number the brick
// knows it by, and the brick's lock (when given) held for everything done to
// it. The handles the link opened close when the connection goes.
#pragma once

#include <cstdint>
#include <mutex>

#include "sim/sim_brick.h"

namespace sim_medium {

struct SimConnection {
  SimConnection(sim::SimBrick& on, std::mutex* brick_lock) : brick(on), lock(brick_lock), client(new_client()) {}
  ~SimConnection() {
    const auto hold = held();
    sim::sim_client_gone(brick, client);
  }
  SimConnection(const SimConnection&) = delete;
  SimConnection& operator=(const SimConnection&) = delete;
  std::unique_lock<std::mutex> held() const {
    return lock ? std::unique_lock<std::mutex>(*lock) : std::unique_lock<std::mutex>();
  }
  sim::SimBrick& brick;
  std::mutex* lock;
  const uint32_t client;

 private:
  uint32_t new_client() const {
    const auto hold = held();
    return sim::sim_client_new(brick);
  }
};

}  // namespace sim_medium
