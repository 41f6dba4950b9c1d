// A request to stop waiting, set from a signal handler (Ctrl-C, or a signal
// that ends the program) and seen by every wait that could otherwise hold the
// program: the timed waits of a run, a poll, a reply wait, the console's wait
// for input. The handler side only stores a number and writes one byte to a
// pipe, so it is safe to call from a signal handler.
#pragma once

#include <chrono>

namespace brickdrv {

// Creates the wake-up pipe; call once before installing a handler that
// calls note_stop_signal. Later calls do nothing.
void prepare_stop_requests();

// Async-signal-safe: remembers the signal and wakes every wait. A pending
// signal other than SIGINT is kept when SIGINT follows it.
void note_stop_signal(int signal_number);

// The signal behind the pending request, or 0 when none is pending.
int pending_stop_signal();
inline bool stop_requested() { return pending_stop_signal() != 0; }

// Ends the pending request and returns its signal (0 when none was pending),
// so that the stop telegrams that follow are not cut short themselves.
int take_stop_signal();

// Readable while a request is pending (-1 before prepare_stop_requests):
// waits that block in poll() add it to their descriptors.
int stop_wake_fd();

// Sleeps until the time comes or a stop is requested; false in the second case.
bool sleep_until_unless_stopped(std::chrono::steady_clock::time_point until);

}  // namespace brickdrv
