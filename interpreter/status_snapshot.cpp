/*
 * Fills the console state's brick figures, each paired with a flag that says whether its number
 * may be shown.
 */
#include "interpreter/status_snapshot.h"

#include "commands/brick_commands.h"
#include "link/brick_info.h"

std::string known_or_unknown(bool known, const std::string& text) { return known ? text : kUnknownValue; }

void forget_status_fields(ConsoleState& s) {
  s.battery_known = s.firmware_known = s.protocol_known = s.flash_known = false;
}

bool take_status_snapshot() {
  ConsoleState& s = console_state;
  // An old failure would make query_in_turn skip every query. If the firmware query fails, battery
  // stays known and the other three do not.
  s.status_failure = DriverStatus{};
  query_in_turn(s, s.battery_known, [&] { s.battery_mv = brick_battery_level(s.link); });
  query_in_turn(s, s.firmware_known, [&] { s.firmware_ver = brick_firmware_version(s.link); });
  query_in_turn(s, s.protocol_known, [&] { s.protocol_ver = brick_protocol_version(s.link); });
  query_in_turn(s, s.flash_known, [&] { s.flash_kb = brick_free_flash_kb(s.link); });
  return status_ok(s.status_failure);
}
