#include "console/help_screen.h"

#include <iostream>
#include <string>

namespace {

constexpr int kIndent = 25;
constexpr const char* kWelcome = "Tarvik Help: the commands you can type at >>>";

// The list shows some entries the interpreter does not carry out (and one
// that ends in a colon); users of earlier versions know it that way.

constexpr const char* kHelpLines[] = {
    "Command List:",
    "-------------",
    "Motor:",
    "Forward();",
    "Backward();",
    "TurnLeft();",
    "TurnRight();",
    "",
    "OtherMotor();",
    "Sensor Command:",
    "---------------",
    "GetLight();",
    "GetTouch();",
    "GetSound();",
    "GetSonar();",
    "SaveLight();",
    "SaveTouch():",
    "SaveSound();",
    "SaveSonar();",
    "Special Command:",
    "----------------",
    "Kill();",
    "RunProg();",
    "SelfDestruct();",
    "Cls();",
    "Exit();",
    "ConnClose();",
    "ReConn();",
    "Cls();",
    "Help();",
    "GetStatus();",
    "",
};

}  // namespace

void show_help() {
  std::cout << std::string(kIndent, ' ') << kWelcome << std::endl;
  for (const char* line : kHelpLines) std::cout << line << std::endl;
}
