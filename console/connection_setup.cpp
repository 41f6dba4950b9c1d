/*
 * Connects to the brick and asks the user which motor or sensor sits on each port, keeping the
 * answers in console_state. setup_bluetooth goes on to derive the ports from those roles, take a
 * status snapshot and draw the banner and the status line, so its steps build on each other in
 * that order. setup_usb records the roles and closes the link again. When the connection fails,
 * both print the search report on standard error and wait for a key.
 */
#include "console/connection_setup.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include "console/help_screen.h"
#include "console/port_roles.h"
#include "console/terminal_effects.h"
#include "interpreter/failure_report.h"
#include "interpreter/number_format.h"
#include "interpreter/number_prompt.h"
#include "interpreter/status_snapshot.h"
#include "session/console_state.h"

namespace {

constexpr std::string_view kMotorLegend = "Motor: 0-LeftMotor | 1-RightMotor | 2-OtherMotor";
constexpr std::string_view kSensorLegend = "Sensor: 0-Ultrasonic | 1-LightSensor | 2-SoundSensor | 3-TouchSensor";
constexpr const char* kOutPrompts[3] = {"OUT_A: ", "OUT_B: ", "OUT_C: "};
constexpr const char* kInPrompts[4] = {"IN_1: ", "IN_2: ", "IN_3: ", "IN_4: "};

constexpr std::string_view kBannerTitle = "           Tarvik: drive your NXT robot             ";
// print_banner adds 13 dashes and one bar on each side: 52 + 2 * 14 = 80, so a title of another
// length fails to compile here.
static_assert(kBannerTitle.size() == 52, "the banner keeps exactly 80 columns");

void print_rule(int length) { std::cout << std::string(static_cast<std::size_t>(length), '-') << std::endl; }

// A role answer that is not a whole number names no role.
void ask_role(const char* prompt, int& role) {
  std::cout << prompt << std::flush;
  if (!read_whole_number(role)) role = kNoRole;
  std::cout << std::endl;
}

void ask_roles(int first_rule, int second_rule) {
  print_rule(first_rule);
  std::cout << kMotorLegend << std::endl;
  for (int port = 0; port < 3; ++port) ask_role(kOutPrompts[port], console_state.out_roles[port]);
  print_rule(second_rule);
  std::cout << kSensorLegend << std::endl;
  for (int port = 0; port < 4; ++port) ask_role(kInPrompts[port], console_state.in_roles[port]);
}

// Only the first character of the answer counts.
char ask_instructions() {
  std::cout << "Do you want instructions?" << std::endl;
  char answer = 0;
  // Reading a char skips blanks and empty lines, so the question waits for a visible character.
  // The rest of the line is then thrown away: after yes, the letters es would otherwise be left
  // for the first role prompt.
  if (!(std::cin >> answer)) end_at_input_end();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return answer;
}

}  // namespace

namespace {

// A search that found no brick says why at each place it looked, on
// standard error, beside "NXT Connection Failed!".
void tell_search_report() {
  std::fputs(brickdrv::search_report_lines(console_state.link.search_report).c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

void setup_bluetooth() {
  console_state.connected = link_open_usb_bt(console_state.link);
  if (!console_state.connected) {
    tell_search_report();
    std::cout << "NXT Connection Failed!" << std::endl;
    pause_for_key();
    return;
  }
  std::cout << "Connection Established" << std::endl;
  console_state.want_help = ask_instructions();
  if (console_state.want_help == 'y' || console_state.want_help == 'Y') show_help();
  std::cout << "Program will now record the Motor and Sensor Position." << std::endl;
  ask_roles(67, 67);
  // The roles must be filled in before this, since both derivations work on console_state.
  derive_motor_ports(console_state);
  derive_sensor_ports(console_state);
  take_status_snapshot();
  // The key press comes before the clearing, or the answers and messages above would vanish at
  // once.
  pause_for_key();
  clear_screen();
  print_banner();
  print_status_line();
}

void setup_usb() {
  console_state.connected = link_open_usb(console_state.link);
  if (console_state.connected) {
    std::cout << "Connection Established" << std::endl;
    std::cout << "Program will now record the Motor and Sensor Position." << std::endl;
    ask_roles(49, 68);
  } else {
    tell_search_report();
    std::cout << "NXT Connection Failed!" << std::endl;
    pause_for_key();
  }
  // Reached on both paths, so the link is closed after a failed open too.
  link_close(console_state.link);
}

void print_banner() {
  const std::string dashes(13, '-');
  std::cout << '|' << dashes << kBannerTitle << dashes << '|' << std::endl;
}

void print_status_line() {
  const ConsoleState& s = console_state;
  std::cout << "Battery Level:" << known_or_unknown(s.battery_known, std::to_string(s.battery_mv))
            << "|Version:" << known_or_unknown(s.firmware_known, general_notation(s.firmware_ver))
            << "|Prptocol Version:" << known_or_unknown(s.protocol_known, general_notation(s.protocol_ver))
            << "|Available Flash:" << known_or_unknown(s.flash_known, general_notation(s.flash_kb) + "KB")
            << std::endl;
  std::cout << std::endl;
  // Why a value is unknown, said once, right after the line that shows it.
  report_failure(console_state.status_failure);
  // Cleared so that the next status line does not report the same failure again.
  console_state.status_failure = DriverStatus{};
}
