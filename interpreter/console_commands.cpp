#include "interpreter/console_commands.h"

#include <cstdlib>
#include <iostream>

#include "interpreter/number_prompt.h"
#include "interpreter/program_exit.h"
#include "interpreter/status_snapshot.h"
#include "session/console_state.h"

void clear_console(ConsoleRoutines& console) {
  console.clear_screen();
  console.print_banner();
  // Without a brick the status line shows the values last read.
  if (link_is_open(console_state.link)) take_status_snapshot();
  console.print_status_line();
  std::cout << ">>>" << std::flush;
}

void close_connection() {
  std::cout << std::endl << "Tarvik is closing NXT Connection. Please wait..." << std::endl;
  link_close(console_state.link);
  std::cout << std::endl << "Tarvik has closed connection with NXT. To researt use ReConn();" << std::endl << std::endl;
  std::cout << ">>>" << std::flush;
}

void exit_console(ConsoleRoutines& console) {
  console.close_program();
  leave_program(0);  // close_program does not return; this only backs it up
}

MenuChoice run_connection_menu(ConsoleRoutines& console) {
  console.show_connection_menu();
  // An answer that is not a whole number is an invalid choice.
  if (!read_whole_number(console_state.conn_type)) console_state.conn_type = 0;
  switch (console_state.conn_type) {
    case 1:
      std::cout << "Connecting to Lego NXT, this might take some time." << std::endl;
      console.setup_bluetooth();
      return MenuChoice::kBluetooth;
    case 2:
      console.setup_usb();
      return MenuChoice::kUsb;
    case 3:
      return MenuChoice::kExit;
    default:
      std::cout << "Invaild Connection Type!" << std::endl;
      return MenuChoice::kInvalid;
  }
}

// After a set-up the command loop goes on; exit or an invalid choice ends
// the program.
void reconnect(ConsoleRoutines& console) {
  const MenuChoice choice = run_connection_menu(console);
  if (choice == MenuChoice::kBluetooth || choice == MenuChoice::kUsb) return;
  leave_program(0);
}
