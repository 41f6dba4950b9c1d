/*
 * Sends the motor stop with the link's waits limited, then sets the limit to 0.
 */
#include "interpreter/stop_motors.h"

#include "commands/motor_control.h"
#include "session/console_state.h"

void stop_all_motors() {
  BrickConnection& link = console_state.link;
  if (!link_is_open(link)) return;
  link_limit_waits(link, kExitWaitMs);
  motor_stop_all(link);
  link_limit_waits(link, 0);
}
