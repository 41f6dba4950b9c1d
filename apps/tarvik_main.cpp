// tarvik: without arguments the console; with a subcommand one job on a
// brick (tools/tool_commands.h). It reads no configuration.
#include "console/connection_menu.h"
#include "sim_medium/sim_medium.h"
#include "tools/tool_commands.h"

int main(int argc, char** argv) {
  sim_medium::register_sim_medium();  // TARVIK_BRICKS=sim: a simulated brick in this process
  if (argc <= 1) return start_console();
  return run_tool_command(argc, argv);
}
