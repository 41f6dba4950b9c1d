// Installing the console's signal handlers.
#pragma once

#include <csignal>

// Handles signal_number with handler, restarting interrupted calls, unless the
// signal is ignored: whoever started us that way (nohup, a background job)
// meant it to stay ignored. Returns whether the handler is in place.
inline bool handle_unless_ignored(int signal_number, void (*handler)(int)) {
  struct sigaction previous{};
  if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return false;
  struct sigaction handling{};
  handling.sa_handler = handler;
  sigemptyset(&handling.sa_mask);
  handling.sa_flags = SA_RESTART;
  return ::sigaction(signal_number, &handling, nullptr) == 0;
}
