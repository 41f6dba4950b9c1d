// What some commands reuse from the console that runs them: the help screen,
// the menu and its set-ups, the banner, the status line, a cleared screen and
// the closing. The console owns one and hands it over with every line it runs
// (run_command, run_connection_menu), so the interpreter never reaches back
// into the console. The bodies here show nothing: a console without a screen,
// as tests and benchmarks drive the commands.
#pragma once

class ConsoleRoutines {
 public:
  virtual ~ConsoleRoutines() = default;
  virtual void show_help() {}
  virtual void show_connection_menu() {}
  virtual void setup_bluetooth() {}  // as run by the reconnect command: returns in every case
  virtual void setup_usb() {}
  virtual void print_banner() {}
  virtual void print_status_line() {}
  virtual void clear_screen() {}  // the "cls" effect
  // The farewell and the end of the program; one that returns is backed up
  // by leaving with code 0.
  virtual void close_program() {}
};
