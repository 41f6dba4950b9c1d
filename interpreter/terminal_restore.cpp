/*
 * Keeps the terminal's earlier modes and a few flags in static storage, where a signal handler can
 * reach them. The note functions record what changed, and restore_terminal() undoes what is
 * recorded.
 */
#include "interpreter/terminal_restore.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Written by the console as it goes, read by signal handlers.
volatile std::sig_atomic_t colours_set = 0;
volatile std::sig_atomic_t key_wait_terminal = -1;
termios before_key_wait{};
volatile std::sig_atomic_t start_mode_saved = 0;
termios start_mode{};
volatile std::sig_atomic_t editing_line = 0;

}  // namespace

void note_terminal_at_start() {
  // The flag is set only after the mode was read, so the zeroed start_mode is never applied to a
  // terminal.
  if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &start_mode) == 0) start_mode_saved = 1;
}

void note_line_editing(bool reading) { editing_line = reading ? 1 : 0; }
bool line_editing() { return editing_line != 0; }
const termios* mode_at_start() { return start_mode_saved ? &start_mode : nullptr; }

void note_colours_set() { colours_set = 1; }
bool colours_are_set() { return colours_set != 0; }

void note_key_wait(int fd, const termios& before) {
  before_key_wait = before;
  key_wait_terminal = fd;
}
void note_key_wait_over() { key_wait_terminal = -1; }
int key_wait_fd() { return key_wait_terminal; }
const termios& mode_before_key_wait() { return before_key_wait; }

void write_to_terminal(const char* text) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, text, std::strlen(text));
}

void restore_terminal() {
  const int fd = key_wait_terminal;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &before_key_wait);
  // Follows the key wait's mode so that, when both concern standard input, the starting mode is
  // the one that stays.
  if (start_mode_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &start_mode);
  if (colours_set) write_to_terminal(kResetColours);
}
