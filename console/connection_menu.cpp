#include "console/connection_menu.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/command_loop.h"
#include "console/console_input.h"
#include "console/connection_setup.h"
#include "console/help_screen.h"
#include "console/line_editor.h"
#include "console/stop_signals.h"
#include "console/terminal_effects.h"
#include "console/unfinished_line.h"
#include "driver/stop_flag.h"
#include "interpreter/console_commands.h"
#include "interpreter/console_routines.h"
#include "interpreter/program_exit.h"
#include "session/console_state.h"

void show_connection_menu() {
  std::cout << std::string(25, ' ') << "Welcome to Tarvik, the NXT robot console!" << std::endl;
  std::cout << std::string(80, '=') << std::endl;
  std::cout << std::string(23, ' ') << "Please select your connection type: " << std::endl;
  std::cout << "(1)Bluetooth Connection" << std::endl;
  std::cout << "(2)USB Connection" << std::endl;
  std::cout << "(3)Exit" << std::endl;
}

void print_farewell() {
  std::cout << std::endl;
  std::cout << "Tarvik is closing......Unload everything." << std::endl;
}

void close_program() {
  stop_all_motors();
  print_farewell();
  // The farewell stays two seconds on the screen; Ctrl-C cuts that short.
  console_state.link.stop->sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2000));
  std::exit(0);
}

void install_console_routines() {
  console_routines.show_help = show_help;
  console_routines.show_connection_menu = show_connection_menu;
  console_routines.setup_bluetooth = setup_bluetooth;
  console_routines.setup_usb = setup_usb;
  console_routines.print_banner = print_banner;
  console_routines.print_status_line = print_status_line;
  console_routines.clear_screen = clear_screen;
  console_routines.close_program = close_program;
  console_routines.restore_terminal = restore_terminal;
  console_routines.end_unfinished_line = end_unfinished_line;
}

int start_console(brickdrv::DriverContext& context) {
  console_state.link.context = &context;
  install_console_routines();
  install_stop_signals();
  install_console_input();
  set_console_colours();
  handle_suspend();
  start_line_editing();
  if (run_connection_menu() == MenuChoice::kBluetooth && console_state.connected) command_loop();
  return 0;
}
