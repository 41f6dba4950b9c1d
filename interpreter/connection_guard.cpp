/*
 * Tests the shared console_state link before a command runs and prints the refusal itself, so
 * callers just return.
 */
#include "interpreter/connection_guard.h"

#include <iostream>

#include "session/console_state.h"

bool require_connection() {
  if (link_is_open(console_state.link)) return true;
  std::cout << "There is no connection to the NXT. Use ReConn(); to open one." << std::endl;
  std::cout << ">>>" << std::flush;
  return false;
}
