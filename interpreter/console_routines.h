// The console routines that some commands reuse (help, banner, status line,
// menu, set-ups, closing). The console fills this record at start-up; the
// interpreter calls through it, so it needs no link back to the console.
#pragma once

struct ConsoleRoutines {
  void (*show_help)() = nullptr;
  void (*show_connection_menu)() = nullptr;
  void (*setup_bluetooth)() = nullptr;   // as run by the reconnect command: returns in every case
  void (*setup_usb)() = nullptr;
  void (*print_banner)() = nullptr;
  void (*print_status_line)() = nullptr;
  void (*clear_screen)() = nullptr;      // the "cls" effect
  void (*close_program)() = nullptr;     // does not return
  void (*restore_terminal)() = nullptr;  // the terminal's mode and colours as before the program
  void (*end_unfinished_line)() = nullptr;  // on a terminal, a line end unless at a line start
};

inline ConsoleRoutines console_routines;
