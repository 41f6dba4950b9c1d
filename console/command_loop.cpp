#include "console/command_loop.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "console/connection_menu.h"
#include "console/line_editor.h"
#include "interpreter/command_table.h"
#include "interpreter/program_exit.h"
#include "session/console_state.h"

namespace {

// Like the exit command, without its two-second wait: nobody is left at the
// keyboard to read the farewell line, and scripts should not stall on it.
[[noreturn]] void close_at_input_end() {
  print_farewell();
  leave_program(0);
}

}  // namespace

void command_loop(ConsoleRoutines& console) {
  for (;;) {
    if (!read_command_line(console_state.command_line)) close_at_input_end();
    run_command(console_state.command_line, console);
  }
}
