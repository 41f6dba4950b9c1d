// Everything one run of the console remembers between prompts, in the one
// process-wide record. It lives below both the console and the interpreter,
// so each uses it without depending on the other.
#pragma once

#include <string>

#include "link/brick_connection.h"

// Port numbers as the direct commands carry them.
inline constexpr int OUT_A = 0, OUT_B = 1, OUT_C = 2;
inline constexpr int IN_1 = 0, IN_2 = 1, IN_3 = 2, IN_4 = 3;

// Role codes typed at the set-up's port questions.
enum MotorRole { LeftMotor = 0, RightMotor = 1, OtherMotor = 2 };
enum SensorRole { Ultrasonic = 0, LightSensor = 1, SoundSensor = 2, TouchSensor = 3 };

struct ConsoleState {
  int out_roles[3] = {};
  int in_roles[4] = {};
  int left_port = 0;
  int right_port = 0;
  int other_port = 0;
  int sonar_port = 0;
  int light_port = 0;
  int sound_port = 0;
  int touch_port = 0;
  int speed = 0;
  int drive_ms = 0;
  int degree = 0;
  int turn_ms = 0;
  int battery_mv = 0;
  double firmware_ver = 0.0;
  double protocol_ver = 0.0;
  double flash_kb = 0.0;
  // Whether each of the four fields above came from a query that worked; a
  // field whose query failed (or was not asked after a failure) is shown as
  // unknown. status_failure keeps why the last refresh stopped.
  bool battery_known = true, firmware_known = true, protocol_known = true, flash_known = true;
  DriverStatus status_failure{};
  int conn_type = 0;
  char want_help = 0;
  bool connected = false;
  BrickConnection link{};    // constructed before command_line, torn down after it
  std::string command_line;
};

inline ConsoleState console_state;
