// tarvik's subcommands on the command line: each one does one job on a brick
// and exits (0 done, 1 the brick refused or the link failed, 2 bad usage).
#pragma once

#include <memory>
#include <string>

namespace CLI {
class App;
}

// The subcommands and the options they share (--brick, --quiet, --json), declared on a command line that may
// carry options of its own (the console's): after app.parse, chosen() says
// whether a subcommand was given and run() does it.
class ToolCommands {
 public:
  explicit ToolCommands(CLI::App& app);
  ~ToolCommands();
  ToolCommands(const ToolCommands&) = delete;
  ToolCommands& operator=(const ToolCommands&) = delete;

  bool chosen() const;
  int run();  // the exit status; `help [COMMAND]` prints its text here

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses argv (at least one argument) and runs the subcommand it names;
// `tarvik help [COMMAND]`, `tarvik COMMAND --help` and --version print their
// text on standard output. Returns the exit status.
int run_tool_command(int argc, char** argv);
