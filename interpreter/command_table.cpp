/*
 * Matches a typed line against a fixed table of exact spellings and runs the first row that fits.
 * Commands that take no console are wrapped in alone, so every row shares one function signature.
 * A line that fits no row goes to answer_unknown_command.
 */
#include "interpreter/command_table.h"

#include <iostream>

#include "interpreter/console_commands.h"
#include "interpreter/drive_commands.h"
#include "interpreter/help_command.h"
#include "interpreter/light_log_command.h"
#include "interpreter/sensor_commands.h"
#include "interpreter/status_command.h"
#include "interpreter/unknown_command.h"

namespace {

// A command that needs nothing of the console.
template <void (*command)()>
void alone(ConsoleRoutines&) {
  command();
}

}  // namespace

// The header's declaration repeats the size, so a new row means changing both; unfilled rows would
// be zeroed.
const CommandRow kCommandTable[16] = {
    {"Forward();", alone<drive_forward>},
    {"Backward();", alone<drive_backward>},
    {"TurnLeft();", alone<turn_left>},
    {"TurnRight();", alone<turn_right>},
    {"GetStatus();", alone<show_status>},
    {"OtherMotor();", alone<run_other_motor>},
    {"GetLight();", alone<get_light_command>},
    {"GetTouch();", alone<get_touch_command>},
    {"GetSound();", alone<get_sound_command>},
    {"GetSonar();", alone<get_sonar_command>},
    {"SaveLight();", alone<save_light_command>},
    {"Help();", help_command},
    {"Cls();", clear_console},
    {"ConnClose();", alone<close_connection>},
    {"Exit();", exit_console},
    {"ReConn();", reconnect},
};

void run_command(std::string line, ConsoleRoutines& console) {
  if (line.empty()) {
    std::cout << ">>>" << std::flush;
    return;
  }
  for (const CommandRow& row : kCommandTable) {
    // Testing action first keeps a zeroed row's null text out of the string comparison.
    if (row.action && line == row.line) {
      row.action(console);
      return;
    }
  }
  answer_unknown_command(line);
}
