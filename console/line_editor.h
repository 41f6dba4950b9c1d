// Line editing for the console when standard input and output are both a
// terminal (libedit): std::cin then reads its lines through the editor, so
// every question reads its answer as it always has. Elsewhere std::cin stays
// as it is, byte for byte.
#pragma once

#include <string>

// Turns line editing on when both streams are terminals; loads the history.
void start_line_editing();

// One line typed at ">>>", without its line end: with editing, the command
// history and Tab completion on a terminal. False at the end of input.
bool read_command_line(std::string& line);
