// Ctrl-C and the signals that end the program (SIGTERM, SIGHUP, SIGQUIT) only
// note a stop request; the run or the wait that sees it stops the motors and
// ends the run, or leaves the program (interpreter/program_exit.h).
#pragma once

// Installs the handlers (a signal the program was started to ignore, as
// under nohup, stays ignored).
void install_stop_signals();

// Async-signal-safe: notes a stop request as the handlers do (Ctrl-Z
// during a run uses it too).
void note_stop_request(int signal_number);

// Async-signal-safe: the stop request pending on the console's connection
// (a signal number), or 0.
int pending_stop_request();
