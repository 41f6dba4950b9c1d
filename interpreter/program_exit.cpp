#include "interpreter/program_exit.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "interpreter/run_in_progress.h"

#include "interpreter/terminal_restore.h"

void leave_program(int exit_code) {
  stop_all_motors();
  std::cout.flush();
  std::exit(exit_code);
}

void leave_on_signal(int signal_number) {
  stop_all_motors();
  restore_terminal();
  if (signal_number == SIGINT) {
    // The shell's prompt must not land on ">>>" or a question.
    std::cout << std::endl;
    std::exit(130);
  }
  std::cout.flush();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // a signal that does not end the program by default
}

namespace {

// Whether the terminal showed the Ctrl-C key as "^C" where the cursor stood.
bool interrupt_key_echoed() {
  termios mode{};
  return ::isatty(STDOUT_FILENO) == 1 && ::tcgetattr(STDOUT_FILENO, &mode) == 0 && (mode.c_lflag & ECHO) &&
         (mode.c_lflag & ECHOCTL);
}

}  // namespace

bool end_stopped_run(int signal_number) {
  if (signal_number == 0) return false;
  if (signal_number == SIGTSTP) {
    suspend_now();  // the motors have their stop; "Stopped." comes after fg
  } else if (signal_number != SIGINT) {
    leave_on_signal(signal_number);
  } else if (interrupt_key_echoed()) {
    std::cout << '\n';  // not on the line of the terminal's "^C"
  }
  std::cout << "Stopped." << std::endl;
  return true;
}
