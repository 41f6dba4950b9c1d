// No test reads or writes the user's own state (~/.local/state: the
// console's history, the flash the built-in brick keeps): XDG_STATE_HOME
// points at an empty folder of the test's own, which the programs it runs
// inherit, so tests that run side by side never see each other's bricks.
// Every test starts with a new one (fresh_state_listener.cpp); the folders
// go when the process ends.
#pragma once

#include <string>

namespace testing_support {

// Points XDG_STATE_HOME at a new empty folder and returns its path.
std::string use_fresh_state_home();

}  // namespace testing_support
