// The console's own routines that the interpreter's commands reuse: what the
// console hands over with every line it runs.
#pragma once

#include "interpreter/console_routines.h"

class ConsoleScreens : public ConsoleRoutines {
 public:
  void show_help() override;
  void show_connection_menu() override;
  void setup_bluetooth() override;
  void setup_usb() override;
  void print_banner() override;
  void print_status_line() override;
  void clear_screen() override;
  void close_program() override;
};
