#include "sim/brick_registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

namespace sim {

namespace {

struct Registry {
  // Keyed by list position and listed name: another list is other bricks.
  std::map<std::pair<std::size_t, std::string>, std::unique_ptr<SimBrick>> bricks;
  ~Registry() {
    for (auto& [index, brick] : bricks) sim_release(*brick);
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

SimBrick& registry_brick(std::size_t index, const std::string& name) {
  auto& slot = registry().bricks[{index, name}];
  if (!slot) {
    slot = std::make_unique<SimBrick>();
    SimConfig config;
    config.name = name;
    config.seed = index + 1;
    if (const char* log = std::getenv("TARVIK_SIM_LOG")) config.log_path = log;
    if (const char* world = std::getenv("TARVIK_SIM_WORLD")) {
      std::string error;
      if (!world_parse(world, config.world, error))
        std::fprintf(stderr, "tarvik: TARVIK_SIM_WORLD ignored: %s\n", error.c_str());
    }
    if (const char* latency = std::getenv("TARVIK_SIM_LATENCY_MS")) {
      std::string error;
      if (!latency_parse(latency, config.latency, error))
        std::fprintf(stderr, "tarvik: TARVIK_SIM_LATENCY_MS ignored: %s\n", error.c_str());
    }
    sim_init(*slot, config);
  }
  return *slot;
}

}  // namespace sim
