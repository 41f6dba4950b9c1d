#include "interpreter/sensor_commands.h"

#include <functional>
#include <iostream>

#include "commands/busy_wait.h"
#include "commands/lowspeed_bus.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "driver/stop_flag.h"
#include "interpreter/connection_guard.h"
#include "interpreter/failure_report.h"
#include "interpreter/number_prompt.h"
#include "interpreter/program_exit.h"
#include "interpreter/run_in_progress.h"
#include "session/console_state.h"

namespace {

constexpr int kReflectedMode = 1;
constexpr int kAmbientMode = 2;

// Set-up done: ask the duration, then poll and end as the sensor wants.
template <typename Read>
void run_poll(bool heading, const char* unit, bool long_ending, Read read) {
  int seconds = 0;
  if (!ask_poll_seconds(seconds)) return;
  if (heading) print_poll_heading();
  const bool whole = poll_on_schedule(seconds, [&](int second) {
    const int value = read();
    if (!exchange_worked()) return false;
    std::cout << "Second: " << second << " Data: " << value << unit << std::endl;
    return true;
  });
  if (whole) print_poll_ending(long_ending);
}

// A set-up telegram that failed before any question was asked: the line
// that says so, and the prompt the command would have left to the answer.
bool set_up_worked() {
  if (exchange_worked()) return true;
  std::cout << ">>>" << std::flush;
  return false;
}

// Ends a poll whose only end telegram is none: a stop is said, or leaves.
void end_poll() { end_stopped_run(console_state.link.stop->take()); }

}  // namespace

bool poll_on_schedule(int n, const std::function<bool(int)>& take) {
  const RunInProgress run;
  const int64_t start = process_clock_ms();
  for (int i = 1; i <= n; ++i) {
    if (!take(i)) return false;
    wait_until_clock_ms(start + static_cast<int64_t>(i) * kPollIntervalMs, console_state.link);
    if (console_state.link.stop->requested()) return false;
  }
  return true;
}

bool ask_light_mode_and_set_up() {
  std::cout << "You are accessing light sensor, please select mode:" << std::endl;
  std::cout << "(1)Reflected Light   (Sensor will turn on the light)" << std::endl;
  std::cout << "(2)Ambient Light     (Sensor will not turn on the light)" << std::endl;
  int mode = 0;
  if (!read_number(mode)) return false;
  if (mode != kReflectedMode && mode != kAmbientMode)
    std::cout << "Incorrect Parameter! By program default Tarvik will turn on Reflected Mode." << std::endl;
  sensor_setup_light(console_state.link, console_state.light_port, mode == kAmbientMode ? 0 : 1);
  return exchange_worked();
}

bool ask_poll_seconds(int& seconds) {
  if (!prompt_number("Please input how long you want the program to poll data (Seconds): ", seconds)) return false;
  std::cout << std::endl;
  return true;
}

void print_poll_heading() {
  std::cout << "Polling data........." << std::endl;
  std::cout << std::endl;
}

void print_poll_ending(bool long_form) {
  std::cout << std::endl;
  std::cout << "Data Polling Complete!" << std::endl;
  if (long_form) std::cout << std::endl;
}

void get_light_command() {
  if (!require_connection()) return;
  if (!ask_light_mode_and_set_up()) return;
  const int port = console_state.light_port;
  run_poll(true, "", false, [port] { return sensor_read_scaled(console_state.link, port); });
  end_light_run(port);
}

void end_light_run(int port) {
  const int stop = console_state.link.stop->take();
  // The lamp goes off however the command ended, a bad duration answer and
  // a failed reading included.
  sensor_setup_light(console_state.link, port, 0);
  end_stopped_run(stop);
}

void get_touch_command() {
  if (!require_connection()) return;
  const int port = console_state.touch_port;
  sensor_setup_touch(console_state.link, port);
  if (!set_up_worked()) return;
  run_poll(true, "", true, [port] { return sensor_read_scaled(console_state.link, port) != 0 ? 1 : 0; });
  end_poll();
}

void get_sound_command() {
  if (!require_connection()) return;
  const int port = console_state.sound_port;
  sensor_setup_sound(console_state.link, port);
  if (!set_up_worked()) return;
  run_poll(true, "", true, [port] { return sensor_read_scaled(console_state.link, port); });
  end_poll();
}

void get_sonar_command() {
  if (!require_connection()) return;
  const int port = console_state.sonar_port;
  sensor_setup_lowspeed(console_state.link, port);
  if (!set_up_worked()) return;
  run_poll(false, " cm", true, [port] {
    const int cm = sonar_read_continuous(console_state.link, port);
    // A port with no sensor answering reads "nothing seen"; only the link's
    // own failures are said.
    if (lowspeed_device_silent(console_state.link)) DRIVER_SET_STATUS(console_state.link.status, brickdrv::kDriverOk);
    return cm;
  });
  end_poll();
}
