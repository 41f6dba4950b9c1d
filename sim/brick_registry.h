// The simulated bricks that live inside a program, one per `sim` entry of
// the brick list. A registry belongs to whoever made it (the simulated
// medium keeps one in each driver context), and its bricks live as long as
// it does, so a brick keeps its motors, files and name across a close and a
// reopen, as a real one does. Safe to use from several threads; each brick
// has a lock of its own for the links that talk to it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "sim/sim_brick.h"

namespace sim {

// How the bricks are made, as the environment gives it: log names a file
// that receives every telegram as a text line (TARVIK_SIM_LOG); world fixes
// sensor readings and devices and may put the robot in an arena whose trace
// is written when the registry ends (TARVIK_SIM_WORLD, see world_parse);
// latency holds every reply back (TARVIK_SIM_LATENCY_MS) and link sets the
// link model (TARVIK_SIM_LINK, see LinkLatency). A brick keeps its flash
// between runs under STATE_HOME/tarvik/sim/NAME (see state_folder.h; none
// when state_home is empty); fresh (TARVIK_SIM_FRESH=1) starts it as a new
// brick all the same.
struct RegistrySettings {
  std::string log;
  std::string world;
  std::string latency;
  std::string link;
  std::string state_home;
  bool fresh = false;
};

// One brick and the lock its links take around each telegram.
struct RegisteredBrick {
  SimBrick brick;
  std::mutex lock;
};

class BrickRegistry {
 public:
  // warn hears a setting that is ignored or a trace that could not be
  // written (without a line end); none: they go unsaid.
  explicit BrickRegistry(SimWarn warn = {});
  ~BrickRegistry();  // writes each arena's trace, then releases the bricks
  BrickRegistry(const BrickRegistry&) = delete;
  BrickRegistry& operator=(const BrickRegistry&) = delete;

  // The brick for entry `index` of the list; made on first use with `name`.
  RegisteredBrick& brick(std::size_t index, const std::string& name, const RegistrySettings& settings);
  // The brick already made for that entry; null when none was.
  RegisteredBrick* made(std::size_t index, const std::string& name);

 private:
  SimWarn warn_;  // made visible text, then told
  std::mutex mutex_;
  // Keyed by list position and listed name: another list is other bricks.
  std::map<std::pair<std::size_t, std::string>, std::unique_ptr<RegisteredBrick>> bricks_;
};

}  // namespace sim
