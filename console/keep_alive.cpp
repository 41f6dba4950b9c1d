#include "console/keep_alive.h"

#include <string>

#include "commands/brick_commands.h"
#include "session/console_state.h"

int keep_alive_interval_ms() {
  // The setting is the context's (TARVIK_KEEPALIVE_S, read at start-up).
  const brickdrv::DriverContext* context = console_state.link.context;
  return context ? context->settings().keepalive_s * 1000 : brickdrv::Settings{}.keepalive_s * 1000;
}

int ms_until_keep_alive() {
  const int interval = keep_alive_interval_ms();
  if (interval == 0 || !link_is_open(console_state.link)) return -1;
  const int64_t left = interval - link_idle_ms(console_state.link);
  return left > 0 ? static_cast<int>(left) : 0;
}

void keep_alive_if_due() {
  // A failed keep-alive is not said here, at the prompt: the next command
  // finds the link gone and says so.
  if (ms_until_keep_alive() == 0) brick_keep_alive(console_state.link);
}
