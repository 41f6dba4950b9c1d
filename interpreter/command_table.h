// The command interpreter: one line typed at the ">>>" prompt.
#pragma once

#include <string>

// Carries out one command line (without its line end).
void run_command(std::string line);

struct CommandRow {
  const char* line;    // the whole line, compared byte for byte
  void (*action)();    // null: not carried out (answered as unknown)
};

// The rows after the empty line, in the order lines are compared with them.
extern const CommandRow kCommandTable[16];
