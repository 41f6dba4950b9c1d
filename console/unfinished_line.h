// What standard output has written since its last line end, when it is a
// terminal: the text the cursor stands after, such as ">>>" or "OUT_A: ".
// The line editor redraws it as its prompt, and the end of input finishes it.
#pragma once

#include <string>

// Starts following std::cout (only when standard output is a terminal);
// the line is ended when the program exits.
void follow_unfinished_line();

// The text since the last line end; empty when not followed.
const std::string& unfinished_line();

// Tells that something beside std::cout (the line editor) has ended the line.
void unfinished_line_ended();

// Writes a line end when the cursor is not at the start of a line.
void end_unfinished_line();
