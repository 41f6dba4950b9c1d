#include "sim/brick_registry.h"

#include "protocol/visible_text.h"
#include "sim/arena_svg.h"
#include "sim/state_folder.h"

namespace sim {

namespace {

// The first brick's trace goes to the file named; a later one's to the same
// name with its list position added, so that none overwrites another.
void write_trace(SimBrick& brick, std::size_t index, const std::function<void(const std::string&)>& warn) {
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
  if (!write_file_whole(path, arena_svg(*brick.robot), error) && warn) warn(wire::visible_text(error));
}

}  // namespace

BrickRegistry::BrickRegistry(std::function<void(const std::string&)> warn) : warn_(std::move(warn)) {}

BrickRegistry::~BrickRegistry() {
  for (auto& [key, slot] : bricks_) {
    write_trace(slot->brick, key.first, warn_);
    sim_release(slot->brick);
  }
}

RegisteredBrick& BrickRegistry::brick(std::size_t index, const std::string& name, const RegistrySettings& settings) {
  std::lock_guard hold(mutex_);
  auto& slot = bricks_[{index, name}];
  if (slot) return *slot;
  slot = std::make_unique<RegisteredBrick>();
  // Every line goes through the visible-text helper: the environment's
  // values and the names of files may carry escape bytes.
  auto warn = [this](const std::string& line) {
    if (warn_) warn_(wire::visible_text(line));
  };
  SimConfig config;
  config.name = name;
  config.seed = index + 1;
  config.warn = warn;
  // Each brick keeps its flash between runs, as a real one does.
  config.state_folder = sim_state_folder(user_state_home(), name);
  config.fresh = !settings.fresh.empty() && settings.fresh != "0";
  config.log_path = settings.log;
  if (!settings.world.empty()) {
    std::string error;
    if (!world_parse(settings.world, config.world, error)) warn("TARVIK_SIM_WORLD ignored: " + error);
    else if (!sim_load_arena(config, error)) warn("TARVIK_SIM_WORLD arena ignored: " + error);
  }
  if (!settings.latency.empty()) {
    std::string error;
    if (!latency_parse(settings.latency, config.latency, error)) warn("TARVIK_SIM_LATENCY_MS ignored: " + error);
  }
  if (!settings.link.empty()) {
    std::string error;
    if (!link_parse(settings.link, config.latency, error)) warn("TARVIK_SIM_LINK ignored: " + error);
  }
  sim_init(slot->brick, config);
  return *slot;
}

}  // namespace sim
