// tarvik: the console program. It takes no arguments and reads no configuration.
#include "console/connection_menu.h"
#include "sim_medium/sim_medium.h"

int main() {
  sim_medium::register_sim_medium();  // TARVIK_BRICKS=sim: a simulated brick in this process
  return start_console();
}
