// The command interpreter: one line typed at the ">>>" prompt.
#pragma once

#include <string>

#include "interpreter/console_routines.h"

// Carries out one command line (without its line end); console gives what
// the console's own commands reuse.
void run_command(std::string line, ConsoleRoutines& console);

struct CommandRow {
  const char* line;    // the whole line, compared byte for byte
  void (*action)(ConsoleRoutines&);  // null: not carried out (answered as unknown)
};

// The rows after the empty line, in the order lines are compared with them.
extern const CommandRow kCommandTable[16];
