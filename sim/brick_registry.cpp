#include "sim/brick_registry.h"

#include "protocol/visible_text.h"
#include "sim/arena_svg.h"
#include "sim/state_folder.h"

namespace sim {

namespace {

// The first brick's trace goes to the file named; a later one's to the same
// name with its list position added, so that none overwrites another.
void write_trace(SimBrick& brick, std::size_t index, const SimWarn& warn) {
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
  if (!write_file_whole(path, arena_svg(*brick.robot), error)) warn(error);
}

}  // namespace

BrickRegistry::BrickRegistry(SimWarn warn)
    // Every line goes through the visible-text helper: the settings' values
    // and the names of files may carry escape bytes.
    : warn_([told = std::move(warn)](const std::string& line) {
        if (told) told(wire::visible_text(line));
      }) {}

BrickRegistry::~BrickRegistry() {
  for (auto& [key, slot] : bricks_) {
    write_trace(slot->brick, key.first, warn_);
    sim_release(slot->brick);
  }
}

RegisteredBrick* BrickRegistry::made(std::size_t index, const std::string& name) {
  std::lock_guard hold(mutex_);
  const auto found = bricks_.find({index, name});
  return found == bricks_.end() ? nullptr : found->second.get();
}

RegisteredBrick& BrickRegistry::brick(std::size_t index, const std::string& name, const RegistrySettings& settings) {
  std::lock_guard hold(mutex_);
  auto& slot = bricks_[{index, name}];
  if (slot) return *slot;
  slot = std::make_unique<RegisteredBrick>();
  SimConfig config;
  config.name = name;
  config.seed = index + 1;
  config.warn = warn_;
  // Each brick keeps its flash between runs, as a real one does.
  config.state_folder = sim_state_folder(settings.state_home, name);
  config.fresh = settings.fresh;
  config.log_path = settings.log;
  const auto setting = [&](const char* variable, const std::string& value, auto parse, auto& into) {
    if (value.empty()) return false;
    std::string error;
    if (parse(value, into, error)) return true;
    warn_(std::string(variable) + " ignored: " + error);
    return false;
  };
  if (setting("TARVIK_SIM_WORLD", settings.world, world_parse, config.world)) {
    std::string error;
    if (!sim_load_arena(config, error)) warn_("TARVIK_SIM_WORLD arena ignored: " + error);
  }
  setting("TARVIK_SIM_LATENCY_MS", settings.latency, latency_parse, config.latency);
  setting("TARVIK_SIM_LINK", settings.link, link_parse, config.latency);
  sim_init(slot->brick, config);
  return *slot;
}

}  // namespace sim
