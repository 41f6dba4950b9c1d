#include "apps/tarvik_command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "console/connection_menu.h"

namespace {

constexpr int kBadUsage = 2;

constexpr const char* kAbout = "Drive an NXT robot brick from a Linux PC.";
constexpr const char* kFooter =
    "With no arguments tarvik starts the console: a menu for the connection, then\n"
    "commands typed at \">>>\" (Help(); lists them, Exit(); leaves).\n"
    "TARVIK_BRICKS lists the bricks to try (sim, serial:PATH, tcp:HOST:PORT, bt:ADDRESS);\n"
    "see tarvik(1).";

// Every option (and every subcommand to come) is declared here, so --help
// always describes the whole command line.
void describe_command_line(CLI::App& app) {
  app.footer(kFooter);
  app.set_version_flag("--version", "tarvik " TARVIK_VERSION);
}

}  // namespace

int run_tarvik(int argc, char** argv) {
  CLI::App app{kAbout, "tarvik"};
  describe_command_line(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here too, with their text on standard output.
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    std::cerr << "tarvik: " << error.what() << "\n" << app.help();
    return kBadUsage;
  }
  return start_console();
}
