// Reads command lines for the rest of the run and hands each to the interpreter.
#pragma once

#include "interpreter/console_routines.h"

// Does not return: the program ends from inside a command, or when standard
// input ends (with the exit command's farewell line).
[[noreturn]] void command_loop(ConsoleRoutines& console);
