// Every way out of the console stops the robot first, and a run that a stop
// request cut short ends as it would at its time.
#pragma once

#include "interpreter/stop_motors.h"

// Stops the motors, flushes the console and ends the program with exit_code.
[[noreturn]] void leave_program(int exit_code);

// The way out after a signal: stops the motors, puts the terminal back, then
// Ctrl-C (SIGINT) ends with status 130 after a line end; any other signal
// ends the program as that signal does by default.
[[noreturn]] void leave_on_signal(int signal_number);

// Ends a run after its end telegrams went out, given what take_stop_signal()
// returned before them: nothing for 0, "Stopped." on a line of its own for
// Ctrl-C (below the terminal's "^C"), the same after fg for Ctrl-Z (the
// program is suspended first), leave_on_signal for any other signal. True
// when the run was stopped.
bool end_stopped_run(int signal_number);
