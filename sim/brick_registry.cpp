#include "sim/brick_registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "sim/arena_svg.h"

namespace sim {

namespace {

// The first brick's trace goes to the file named; a later one's to the same
// name with its list position added, so that none overwrites another.
void write_trace(SimBrick& brick, std::size_t index) {
  if (!brick.robot || brick.world.trace.empty()) return;
  std::string path = brick.world.trace;
  if (index > 0) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const std::size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    path.insert(at, "-" + std::to_string(index + 1));
  }
  sim_advance(brick);
  std::string error;
  if (!write_file_whole(path, arena_svg(*brick.robot), error)) std::fprintf(stderr, "tarvik: %s\n", error.c_str());
}

struct Registry {
  // Keyed by list position and listed name: another list is other bricks.
  std::map<std::pair<std::size_t, std::string>, std::unique_ptr<SimBrick>> bricks;
  ~Registry() {
    for (auto& [key, brick] : bricks) {
      write_trace(*brick, key.first);
      sim_release(*brick);
    }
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
      else if (!sim_load_arena(config, error))
        std::fprintf(stderr, "tarvik: TARVIK_SIM_WORLD arena ignored: %s\n", error.c_str());
    }
    if (const char* latency = std::getenv("TARVIK_SIM_LATENCY_MS")) {
      std::string error;
      if (!latency_parse(latency, config.latency, error))
        std::fprintf(stderr, "tarvik: TARVIK_SIM_LATENCY_MS ignored: %s\n", error.c_str());
    }
    if (const char* link = std::getenv("TARVIK_SIM_LINK")) {
      std::string error;
      if (!link_parse(link, config.latency, error))
        std::fprintf(stderr, "tarvik: TARVIK_SIM_LINK ignored: %s\n", error.c_str());
    }
    sim_init(*slot, config);
  }
  return *slot;
}

}  // namespace sim
