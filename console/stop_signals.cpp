#include "console/stop_signals.h"
#include "console/signal_handlers.h"

#include <csignal>
#include <ctime>
#include <memory>

#include "driver/stop_flag.h"
#include "interpreter/terminal_restore.h"
#include "session/console_state.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// When the pending request was noted, so that a program stuck past it can
// still be ended: a signal that comes more than this long after an unseen
// one ends the program at once, as without these handlers.
constexpr std::time_t kUnseenLimitS = 2;
volatile std::sig_atomic_t noted_at_s = 0;

// The console's connection's flag: a signal handler can only reach it through
// the program's own record (set once, before any handler is installed).
brickdrv::StopFlag* console_stop = nullptr;

std::time_t monotonic_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return now.tv_sec;
}

extern "C" void on_stop_signal(int signal_number) {
  brickdrv::StopFlag* stop = console_stop;
  if (!stop) return;
  if (stop->requested() && monotonic_seconds() - noted_at_s > kUnseenLimitS) {
    restore_terminal();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  note_stop_request(signal_number);
}

}  // namespace

void note_stop_request(int signal_number) {
  brickdrv::StopFlag* stop = console_stop;
  if (!stop) return;
  if (!stop->requested()) noted_at_s = static_cast<std::sig_atomic_t>(monotonic_seconds());
  stop->request(signal_number);
}

int pending_stop_request() {
  const brickdrv::StopFlag* stop = console_stop;
  return stop ? stop->pending() : 0;
}

void install_stop_signals() {
  // A signal may come while the program ends, after the console's record is
  // torn down: the handlers keep a hold of their own on the flag (and its
  // wake pipe), never let go, or they would write into freed memory and a
  // closed pipe (SIGPIPE).
  static const auto* const held = new std::shared_ptr<brickdrv::StopFlag>(console_state.link.stop);
  console_stop = held->get();
  // Interrupted writes to the terminal carry on; the waits see the pipe.
  for (int signal_number : kStopSignals) handle_unless_ignored(signal_number, on_stop_signal);
}
