#include "interpreter/status_command.h"

#include <iostream>

#include "commands/motor_control.h"
#include "interpreter/connection_guard.h"
#include "interpreter/number_format.h"
#include "interpreter/status_snapshot.h"
#include "session/console_state.h"

void show_status() {
  if (!require_connection()) return;
  ConsoleState& s = console_state;
  // Every query first, then the report. Counts by port number, whatever
  // roles the ports have.
  int32_t rotation[3];
  for (int port = OUT_A; port <= OUT_C; ++port) rotation[port] = motor_rotation_count(s.link, port);
  take_status_snapshot();

  std::cout << "NXT Robot Status:" << std::endl;
  std::cout << "-----------------" << std::endl;
  std::cout << "OUT_A Rotation: " << rotation[OUT_A] << std::endl;
  std::cout << "OUT_B Rotation: " << rotation[OUT_B] << std::endl;
  std::cout << "OUT_C Rotation: " << rotation[OUT_C] << std::endl;
  std::cout << "Battery Level: " << s.battery_mv << " millivolts." << std::endl;
  std::cout << "Firmware Version: " << general_notation(s.firmware_ver) << std::endl;
  std::cout << "Protocol Version: " << general_notation(s.protocol_ver) << std::endl;
  std::cout << "Available Flash: " << general_notation(s.flash_kb) << "KB" << std::endl;
  std::cout << ">>>" << std::flush;
}
