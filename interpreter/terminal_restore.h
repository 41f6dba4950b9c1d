// The terminal as the program found it, put back by every way out: an exit,
// an ending signal, a crash. The console notes here what it changes (its
// colours, a key wait's mode; the line editor's mode is undone by putting
// back the mode standard input started with). Restoring is
// async-signal-safe, so signal handlers call it too.
#pragma once

#include <termios.h>

inline constexpr char kResetColours[] = "\033[0m";

// Saves the mode of a terminal on standard input (nothing on a pipe).
void note_terminal_at_start();

// The console's colours are on the screen: the reset sequence goes out on the way out.
void note_colours_set();
bool colours_are_set();

// A key wait has changed fd's mode from before; over when it put it back.
void note_key_wait(int fd, const termios& before);
void note_key_wait_over();
// The terminal of a key wait in progress (-1: none) and its mode before it.
int key_wait_fd();
const termios& mode_before_key_wait();

// The line editor has standard input in its own mode while it reads a line
// (async-signal-safe to ask); the mode standard input started with, or
// nullptr on a pipe.
void note_line_editing(bool reading);
bool line_editing();
const termios* mode_at_start();

// Writes text to standard output with one write(2): async-signal-safe.
void write_to_terminal(const char* text);

// The terminal's mode and colours as before the program.
void restore_terminal();
