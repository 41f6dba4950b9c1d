#include "interpreter/stop_motors.h"

#include "commands/motor_control.h"
#include "session/console_state.h"

void stop_all_motors() {
  if (!link_is_open(console_state.link)) return;
  for (const int port : {OUT_A, OUT_B, OUT_C}) motor_stop(console_state.link, port, false);
}
