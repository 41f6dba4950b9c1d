#include "sim/brick_registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "protocol/visible_text.h"
#include "sim/arena_svg.h"
#include "sim/state_folder.h"

namespace sim {

namespace {

// Every line goes through the visible-text helper: the environment's values
// and the names of files may carry escape bytes.
void say(const std::string& line) { std::fprintf(stderr, "tarvik: %s\n", wire::visible_text(line).c_str()); }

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
  if (!write_file_whole(path, arena_svg(*brick.robot), error)) say(error);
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
    config.warn = say;
    // Each brick keeps its flash between runs, as a real one does.
    config.state_folder = sim_state_folder(user_state_home(), name);
    if (const char* fresh = std::getenv("TARVIK_SIM_FRESH")) config.fresh = *fresh && std::string(fresh) != "0";
    if (const char* log = std::getenv("TARVIK_SIM_LOG")) config.log_path = log;
    const auto setting = [](const char* variable, auto parse, auto& into) {
      const char* value = std::getenv(variable);
      if (!value) return false;
      std::string error;
      if (parse(value, into, error)) return true;
      say(std::string(variable) + " ignored: " + error);
      return false;
    };
    if (setting("TARVIK_SIM_WORLD", world_parse, config.world)) {
      std::string error;
      if (!sim_load_arena(config, error)) say("TARVIK_SIM_WORLD arena ignored: " + error);
    }
    setting("TARVIK_SIM_LATENCY_MS", latency_parse, config.latency);
    setting("TARVIK_SIM_LINK", link_parse, config.latency);
    sim_init(*slot, config);
  }
  return *slot;
}

}  // namespace sim
