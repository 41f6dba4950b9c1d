// Console effects done on the terminal itself: colours, a key press, a
// cleared screen. Each does nothing harmful when the streams are not
// terminals (pipes, files), so the console stays scriptable.
#pragma once

// Light green text on black, when standard output is a terminal; the colours
// are reset when the program ends. Also notes the mode of a terminal on
// standard input, for restore_terminal (interpreter/terminal_restore.h).
void set_console_colours();

// Ctrl-Z (SIGTSTP): during a run, a stop request, so the run stops its
// motors before the program stops (interpreter/run_in_progress.h);
// otherwise the terminal's modes and colours are put back before the
// console stops, and taken up again after fg, a key wait included.
void handle_suspend();

// "Press any key to continue . . . ", one key press read from the terminal
// itself (standard input keeps what it has buffered), then a line end. When
// standard input is not a terminal it does not wait.
void pause_for_key();

// Clears the screen and puts the cursor at the top left, when standard
// output is a terminal.
void clear_screen();
