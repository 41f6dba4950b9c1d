#include "interpreter/sensor_commands.h"

#include <iostream>

#include "commands/busy_wait.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "interpreter/connection_guard.h"
#include "interpreter/number_prompt.h"
#include "session/console_state.h"

namespace {

constexpr int kReflectedMode = 1;
constexpr int kAmbientMode = 2;

// One reading a second, n of them (none for n of 0 or less).
template <typename Read>
void poll_readings(int seconds, const char* unit, Read read) {
  poll_on_schedule(seconds, [&](int i) {
    const int value = read();
    std::cout << "Second: " << i << " Data: " << value << unit << std::endl;
  });
}

// Set-up done: ask the duration, then poll and end as the sensor wants.
template <typename Read>
void run_poll(bool heading, const char* unit, bool long_ending, Read read) {
  int seconds = 0;
  if (!ask_poll_seconds(seconds)) return;
  if (heading) print_poll_heading();
  poll_readings(seconds, unit, read);
  print_poll_ending(long_ending);
}

}  // namespace

void poll_on_schedule(int n, const std::function<void(int)>& take) {
  const int64_t start = process_clock_ms();
  for (int i = 1; i <= n; ++i) {
    take(i);
    wait_until_clock_ms(start + static_cast<int64_t>(i) * kPollIntervalMs);
  }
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
  return true;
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
  // The lamp goes off however the command ended, a bad duration answer included.
  sensor_setup_light(console_state.link, port, 0);
}

void get_touch_command() {
  if (!require_connection()) return;
  const int port = console_state.touch_port;
  sensor_setup_touch(console_state.link, port);
  run_poll(true, "", true, [port] { return sensor_read_scaled(console_state.link, port) != 0 ? 1 : 0; });
}

void get_sound_command() {
  if (!require_connection()) return;
  const int port = console_state.sound_port;
  sensor_setup_sound(console_state.link, port);
  run_poll(true, "", true, [port] { return sensor_read_scaled(console_state.link, port); });
}

void get_sonar_command() {
  if (!require_connection()) return;
  const int port = console_state.sonar_port;
  sensor_setup_lowspeed(console_state.link, port);
  run_poll(false, " cm", true, [port] { return sonar_read_continuous(console_state.link, port); });
}
