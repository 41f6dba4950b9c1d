// Where the built-in simulated brick keeps what outlives a run:
// STATE_HOME/tarvik/sim/NAME, STATE_HOME being $XDG_STATE_HOME, or
// ~/.local/state when that is unset or not an absolute path (as the
// console's history).
#pragma once

#include <string>

namespace sim {

// The user's state folder from the environment; "" when neither
// XDG_STATE_HOME nor HOME is an absolute path.
std::string user_state_home();

// The folder of the brick named NAME under STATE_HOME ("" when STATE_HOME
// is). A name may hold any printable character: '/', '%' and a leading '.'
// are written %XX, so every name is one folder of its own below sim/.
std::string sim_state_folder(const std::string& state_home, const std::string& name);

}  // namespace sim
