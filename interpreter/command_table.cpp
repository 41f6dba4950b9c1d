#include "interpreter/command_table.h"

#include <iostream>

#include "interpreter/help_command.h"
#include "interpreter/light_log_command.h"
#include "interpreter/sensor_commands.h"

const CommandRow kCommandTable[16] = {
    {"Forward();", nullptr},
    {"Backward();", nullptr},
    {"TurnLeft();", nullptr},
    {"TurnRight();", nullptr},
    {"GetStatus();", nullptr},
    {"OtherMotor();", nullptr},
    {"GetLight();", get_light_command},
    {"GetTouch();", get_touch_command},
    {"GetSound();", get_sound_command},
    {"GetSonar();", get_sonar_command},
    {"SaveLight();", save_light_command},
    {"Help();", help_command},
    {"Cls();", nullptr},
    {"ConnClose();", nullptr},
    {"Exit();", nullptr},
    {"ReConn();", nullptr},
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
  std::cout << "Unknown Command Please check your command." << std::endl;
  std::cout << "Unknown Command: " << line << std::endl;
  std::cout << "-----------------^" << std::endl;
  std::cout << ">>>" << std::flush;
}
