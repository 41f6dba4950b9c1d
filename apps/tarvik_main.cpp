// tarvik: without arguments the console; with a subcommand one job on a
// brick (tools/tool_commands.h, over the library's public API). It reads no
// configuration: its settings come from the environment, and what the
// library has to say goes to standard error here, as the program's own words.
#include <cstdio>
#include <string>
#include <vector>

#include "console/connection_menu.h"
#include "driver/driver_context.h"
#include "sim_medium/sim_medium.h"
#include "tools/tool_commands.h"

namespace {

// Warnings and errors as "tarvik: MESSAGE"; trace lines as they are (they
// carry their own "[tarvik SECONDS]" head). Search notes (debug) are shown
// by the console and the tools from their report, only when no brick came.
void print_log_line(brickdrv::LogLevel level, std::string_view message) {
  if (level == brickdrv::LogLevel::trace) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  } else if (level == brickdrv::LogLevel::error || level == brickdrv::LogLevel::warning) {
    std::fprintf(stderr, "tarvik: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A subcommand works through the library's public API, with a context of
  // its own (tools/tool_run.h).
  if (argc > 1) return run_tool_command(argc, argv);
  std::vector<std::string> ignored;
  // Static: a way out through exit() still ends it, which writes the
  // simulated arena's trace.
  static brickdrv::DriverContext context(brickdrv::settings_from_environment(&ignored));
  context.set_log_handler(print_log_line);
  for (const std::string& line : ignored) print_log_line(brickdrv::LogLevel::warning, line);
  sim_medium::register_sim_medium(context);  // TARVIK_BRICKS=sim: a simulated brick in this process
  return start_console(context);
}
