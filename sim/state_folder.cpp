/*
 * Builds the path of a brick's state folder from the environment and the brick's name; it only
 * makes strings and creates no folder.
 */
#include "sim/state_folder.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

std::string user_state_home() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state";
  return {};
}

std::string sim_state_folder(const std::string& state_home, const std::string& name) {
  if (state_home.empty() || name.empty()) return {};
  std::string folder = state_home + "/tarvik/sim/";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Escaping '%' as well keeps names apart: "a/b" becomes a%2Fb, while "a%2Fb" becomes a%252Fb.
    if (c == '/' || c == '%' || (c == '.' && i == 0)) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      folder += escaped;
    } else {
      folder += c;
    }
  }
  return folder;
}

}  // namespace sim
