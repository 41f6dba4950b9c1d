// Number answers read from standard input: blank-separated decimal integers.
#pragma once

// Prints text (no line end), then reads one integer. On success stores it in
// value and returns true. An answer that is not a whole number, or one that
// does not fit an int, leaves value alone, discards the rest of the line,
// prints one line saying which and the prompt ">>>", and returns false: the
// command then does nothing with it. At the end of input the program ends
// with code 0.
bool prompt_number(const char* text, int& value);

// The same without prompt text (the light mode answer, asked for by lines of its own).
bool read_number(int& value);

// The quiet form for callers with their own answer to a bad reply (the menu,
// the role questions): reads one integer into value and returns true, or
// discards the rest of the line up to its line end, leaves value alone and
// returns false. At the end of input the program ends with code 0.
bool read_whole_number(int& value);

// Ends the program with code 0 because standard input can deliver no more:
// ends the line on a terminal, stops the motors.
[[noreturn]] void end_at_input_end();
