// tarvik: the console program. It reads no configuration file; see
// apps/tarvik_command_line.h for its arguments.
#include "apps/tarvik_command_line.h"
#include "sim_medium/sim_medium.h"

int main(int argc, char** argv) {
  sim_medium::register_sim_medium();  // TARVIK_BRICKS=sim: a simulated brick in this process
  return run_tarvik(argc, argv);
}
