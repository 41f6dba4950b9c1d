#include "interpreter/status_snapshot.h"

#include "commands/brick_commands.h"
#include "link/brick_info.h"
#include "session/console_state.h"

void take_status_snapshot() {
  ConsoleState& s = console_state;
  s.battery_mv = brick_battery_level(s.link);
  s.firmware_ver = brick_firmware_version(s.link);
  s.protocol_ver = brick_protocol_version(s.link);
  s.flash_kb = brick_free_flash_kb(s.link);
}
