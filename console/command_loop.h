// Reads command lines for the rest of the run and hands each to the interpreter.
#pragma once

// Does not return: the program ends from inside a command, or when standard
// input ends (with the exit command's farewell line).
[[noreturn]] void command_loop();
