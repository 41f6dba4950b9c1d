/*
 * Gathers the three rotation counts and then the four brick figures, and prints only once the
 * querying has ended. A failed query therefore still gives a complete report, with unknown values
 * in it and the reason below them.
 */
#include "interpreter/status_command.h"

#include <iostream>
#include <string>

#include "commands/motor_control.h"
#include "interpreter/connection_guard.h"
#include "interpreter/failure_report.h"
#include "interpreter/number_format.h"
#include "interpreter/status_snapshot.h"
#include "session/console_state.h"

void show_status() {
  if (!require_connection()) return;
  ConsoleState& s = console_state;
  // Every query first, then the report. Counts by port number, whatever
  // roles the ports have. The first query that fails ends the querying.
  int32_t rotation[3] = {};
  // Tells a count of 0 that was read from one that was never fetched.
  bool rotation_known[3] = {};
  s.status_failure = DriverStatus{};
  for (int port = OUT_A; port <= OUT_C; ++port)
    query_in_turn(s, rotation_known[port], [&] { rotation[port] = motor_rotation_count(s.link, port); });
  // The snapshot clears status_failure on entry, so it runs only when the port loop left no
  // failure; otherwise the reason would be lost. The other branch clears the known flags, which
  // may still be set from an earlier snapshot.
  if (status_ok(s.status_failure)) take_status_snapshot();
  else forget_status_fields(s);

  std::cout << "NXT Robot Status:" << std::endl;
  std::cout << "-----------------" << std::endl;
  std::cout << "OUT_A Rotation: " << known_or_unknown(rotation_known[OUT_A], std::to_string(rotation[OUT_A])) << std::endl;
  std::cout << "OUT_B Rotation: " << known_or_unknown(rotation_known[OUT_B], std::to_string(rotation[OUT_B])) << std::endl;
  std::cout << "OUT_C Rotation: " << known_or_unknown(rotation_known[OUT_C], std::to_string(rotation[OUT_C])) << std::endl;
  std::cout << "Battery Level: " << known_or_unknown(s.battery_known, std::to_string(s.battery_mv) + " millivolts.")
            << std::endl;
  std::cout << "Firmware Version: " << known_or_unknown(s.firmware_known, general_notation(s.firmware_ver)) << std::endl;
  std::cout << "Protocol Version: " << known_or_unknown(s.protocol_known, general_notation(s.protocol_ver)) << std::endl;
  std::cout << "Available Flash: " << known_or_unknown(s.flash_known, general_notation(s.flash_kb) + "KB") << std::endl;
  report_failure(s.status_failure);
  std::cout << ">>>" << std::flush;
}
