// tarvik's subcommands on the command line: each one does one job on a brick
// and exits (0 done, 1 the brick refused or the link failed, 2 bad usage).
#pragma once

// Parses argv (at least one argument) and runs the subcommand it names;
// `tarvik help [COMMAND]`, `tarvik COMMAND --help` and --version print their
// text on standard output. Returns the exit status.
int run_tool_command(int argc, char** argv);
