#include "interpreter/command_table.h"

#include <iostream>

#include "interpreter/console_commands.h"
#include "interpreter/drive_commands.h"
#include "interpreter/help_command.h"
#include "interpreter/light_log_command.h"
#include "interpreter/sensor_commands.h"
#include "interpreter/status_command.h"
#include "interpreter/unknown_command.h"

const CommandRow kCommandTable[16] = {
    {"Forward();", drive_forward},
    {"Backward();", drive_backward},
    {"TurnLeft();", turn_left},
    {"TurnRight();", turn_right},
    {"GetStatus();", show_status},
    {"OtherMotor();", run_other_motor},
    {"GetLight();", get_light_command},
    {"GetTouch();", get_touch_command},
    {"GetSound();", get_sound_command},
    {"GetSonar();", get_sonar_command},
    {"SaveLight();", save_light_command},
    {"Help();", help_command},
    {"Cls();", clear_console},
    {"ConnClose();", close_connection},
    {"Exit();", exit_console},
    {"ReConn();", reconnect},
};

void run_command(std::string line) {
  if (line.empty()) {
    std::cout << ">>>" << std::flush;
    return;
  }
  for (const CommandRow& row : kCommandTable) {
    if (row.action && line == row.line) {
      row.action();
      return;
    }
  }
  answer_unknown_command(line);
}
