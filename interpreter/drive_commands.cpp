#include "interpreter/drive_commands.h"

#include <climits>
#include <initializer_list>
#include <iostream>

#include "commands/awake_wait.h"
#include "commands/brick_commands.h"
#include "commands/busy_wait.h"
#include "commands/motor_control.h"
#include "session/console_state.h"
#include "driver/stop_flag.h"
#include "interpreter/connection_guard.h"
#include "interpreter/failure_report.h"
#include "interpreter/number_prompt.h"
#include "interpreter/program_exit.h"
#include "interpreter/run_in_progress.h"
#include "session/console_state.h"

namespace {

constexpr const char* kSpeedPrompt = "Please input the speed you want robot to drive(Power Persent 1-100): ";
constexpr const char* kDurationPrompt = "How long you want the robot to drive (In millisecond): ";
constexpr const char* kDegreePrompt = "Please input the degree you want robot to turn: ";

constexpr int kLowestPower = 1;
constexpr int kHighestPower = 100;
constexpr int kTurnPower = 50;
constexpr double kTurnMsPerDegree = 8.333;
constexpr double kTurnBaseMs = 300;

constexpr int kAlarmHz[3] = {523, 587, 659};
constexpr int kAlarmToneMs = 100;
constexpr int kAlarmPauseMs = 40;

using MotorStart = uint32_t (*)(BrickConnection&, int, int);

// Three rising tones on the brick; the last one is not waited for.
void sound_alarm() {
  for (int i = 0; i < 3; ++i) {
    brick_play_tone(console_state.link, kAlarmHz[i], kAlarmToneMs);
    if (i < 2) busy_wait_ms(kAlarmPauseMs, console_state.link);
  }
}

// Asks the power into speed. A power outside 1 to 100 is refused with the
// alarm and a report that echoes it as `call` + power; the caret line sits
// under the number.
bool ask_power(const std::string& call, const char* caret_line) {
  if (!prompt_number(kSpeedPrompt, console_state.speed)) return false;
  std::cout << std::endl;
  const int power = console_state.speed;
  if (power >= kLowestPower && power <= kHighestPower) return true;
  sound_alarm();
  std::cout << "Runtime Error!" << std::endl;
  std::cout << call << power << std::endl;
  std::cout << caret_line << std::endl;
  std::cout << "Power needs between 1-100" << std::endl;
  return false;
}

bool ask_duration() {
  if (!prompt_number(kDurationPrompt, console_state.drive_ms)) return false;
  std::cout << std::endl;
  return true;
}

// Starts each port in turn (up to the first start that fails), waits ms
// unless stopped, then coasts every port of the run, also after a failure or
// a stop: a motor must not be left running. Then says how the run ended.
template <typename Start>
void timed_run(std::initializer_list<int> ports, int ms, Start start) {
  BrickConnection& link = console_state.link;
  const RunInProgress run;
  DriverStatus failure{};
  for (int port : ports) {
    start(port);
    if (status_fatal(link.status)) {
      failure = link.status;
      break;
    }
  }
  if (status_ok(failure)) busy_wait_awake_ms(link, ms);
  const int stop = console_state.link.stop->take();
  for (int port : ports) {
    motor_stop(link, port, false);
    if (status_ok(failure) && status_fatal(link.status)) failure = link.status;
  }
  if (!end_stopped_run(stop)) report_failure(failure);
}

// Both drive motors for the typed time, left first, then coasting.
void drive_both(const char* name, MotorStart start) {
  if (!require_connection()) return;
  ConsoleState& s = console_state;
  const std::string call = std::string(name) + "(" + port_text(s.left_port) + "," + port_text(s.right_port) +
                           ")::Speed: ";
  if (!ask_power(call, "-----------------------------^")) return;
  if (!ask_duration()) return;
  timed_run({s.left_port, s.right_port}, s.drive_ms, [&](int port) { start(s.link, port, s.speed); });
}

// One drive motor at the turn power for the time the angle gives.
void turn_on(int port) {
  if (!require_connection()) return;
  ConsoleState& s = console_state;
  if (!prompt_number(kDegreePrompt, s.degree)) return;
  std::cout << std::endl;
  s.turn_ms = turn_time_ms(s.degree);
  timed_run({port}, s.turn_ms, [&](int p) { motor_forward(s.link, p, kTurnPower); });
}

}  // namespace

std::string port_text(int port) {
  switch (port) {
    case OUT_A: return "OUT_A";
    case OUT_B: return "OUT_B";
    case OUT_C: return "OUT_C";
    default: return "UNKNOWN";
  }
}

int turn_time_ms(int degree) {
  const double ms = degree * kTurnMsPerDegree + kTurnBaseMs;
  // Converting a double outside the int range is undefined.
  if (ms >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (ms <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(ms);
}

void drive_forward() { drive_both("Forward", motor_forward); }

void drive_backward() { drive_both("Backward", motor_reverse); }

void turn_left() { turn_on(console_state.right_port); }

void turn_right() { turn_on(console_state.left_port); }

void run_other_motor() {
  if (!require_connection()) return;
  ConsoleState& s = console_state;
  if (!ask_power("OtherMotor(" + port_text(s.other_port) + ")::Speed: ", "------------------------^")) return;
  if (!ask_duration()) return;
  timed_run({s.other_port}, s.drive_ms, [&](int port) { motor_forward(s.link, port, s.speed); });
}
