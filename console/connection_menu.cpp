/*
 * Starts the console, shows its menu and closes it again. start_console gives the shared link its
 * driver context and puts the signal, input and terminal handling in place before it runs the
 * menu. close_program is the exit that stops the motors and pauses, while print_farewell only
 * prints, so command_loop can use it alone when input ends.
 */
#include "console/connection_menu.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "console/command_loop.h"
#include "console/console_input.h"
#include "console/console_screens.h"
#include "console/crash_signals.h"
#include "console/line_editor.h"
#include "console/stop_signals.h"
#include "console/terminal_effects.h"
#include "console/unfinished_line.h"
#include "driver/stop_flag.h"
#include "interpreter/console_commands.h"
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
  // The motors stop before the two-second wait, or they could keep turning through it.
  stop_all_motors();
  print_farewell();
  // The farewell stays two seconds on the screen; Ctrl-C cuts that short.
  console_state.link.stop->sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2000));
  std::exit(0);
}

int start_console(brickdrv::DriverContext& context) {
  console_state.link.context = &context;
  static ConsoleScreens screens;  // used until the program ends, by exit handlers too
  install_stop_signals();
  install_crash_signals();
  install_console_input();
  set_console_colours();
  handle_suspend();
  start_line_editing();
  // command_loop does not return, so the return below is reached for the other choices and for a
  // Bluetooth choice that did not connect.
  if (run_connection_menu(screens) == MenuChoice::kBluetooth && console_state.connected) command_loop(screens);
  return 0;
}
