// Tab at ">>>": completes what is typed to a command name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Completion {
  std::string text;                  // what typed becomes (typed itself when nothing fits)
  std::vector<std::string> choices;  // the commands still open, when more than one fits
};

// Commands that start with typed, in the table's order; when none does, the
// same ignoring letter case. One fits: its whole name. Several: as far as
// they agree.
Completion complete_command(std::string_view typed);
