// "Help();": the help screen, and nothing else (no prompt either).
#pragma once

#include "interpreter/console_routines.h"

void help_command(ConsoleRoutines& console);
