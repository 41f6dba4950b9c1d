#include "console/crash_signals.h"

#include <csignal>

#include "interpreter/terminal_restore.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr int kSignalSlots = 65;
struct sigaction before[kSignalSlots];

// A stack of its own, so that a stack overflow can still be handled.
alignas(16) char handler_stack[64 * 1024];

extern "C" void on_crash_signal(int signal_number) {
  restore_terminal();
  // The earlier disposition takes the signal again: raised now, it is
  // delivered as the handler returns (a faulting instruction also faults again).
  ::sigaction(signal_number, &before[signal_number], nullptr);
  ::raise(signal_number);
}

void use_own_stack_unless_set() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t own{};
  own.ss_sp = handler_stack;
  own.ss_size = sizeof handler_stack;
  ::sigaltstack(&own, nullptr);
}

}  // namespace

void install_crash_signals() {
  use_own_stack_unless_set();
  for (const int signal_number : kCrashSignals) {
    struct sigaction handling{};
    handling.sa_handler = on_crash_signal;
    sigemptyset(&handling.sa_mask);
    handling.sa_flags = SA_ONSTACK;
    ::sigaction(signal_number, &handling, &before[signal_number]);
  }
}
