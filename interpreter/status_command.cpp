#include "interpreter/status_command.h"

#include <iostream>
#include <sstream>

#include "commands/brick_commands.h"
#include "commands/motor_control.h"
#include "console/console_state.h"
#include "interpreter/connection_guard.h"
#include "link/brick_info.h"

void show_status() {
  if (!require_connection()) return;
  ConsoleState& s = console_state;
  // Every query first, then the report. Counts by port number, whatever
  // roles the ports have.
  int32_t rotation[3];
  for (int port = OUT_A; port <= OUT_C; ++port) rotation[port] = motor_rotation_count(s.link, port);
  s.battery_mv = brick_battery_level(s.link);
  s.firmware_ver = brick_firmware_version(s.link);
  s.protocol_ver = brick_protocol_version(s.link);
  s.flash_kb = brick_free_flash_kb(s.link);

  // A fresh stream keeps the six-significant-digit general format whatever
  // was done to std::cout before.
  std::ostringstream report;
  report << "NXT Robot Status:\n"
         << "-----------------\n"
         << "OUT_A Rotation: " << rotation[OUT_A] << "\n"
         << "OUT_B Rotation: " << rotation[OUT_B] << "\n"
         << "OUT_C Rotation: " << rotation[OUT_C] << "\n"
         << "Battery Level: " << s.battery_mv << " millivolts.\n"
         << "Firmware Version: " << s.firmware_ver << "\n"
         << "Protocol Version: " << s.protocol_ver << "\n"
         << "Available Flash: " << s.flash_kb << "KB\n";
  std::cout << report.str() << ">>>" << std::flush;
}
