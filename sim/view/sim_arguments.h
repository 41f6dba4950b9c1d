// The command line of tarvik-sim, read into one record.
#pragma once

#include <string>

#include "sim/sim_brick.h"
#include "sim/stream_server.h"
#include "sim/view/sim_view.h"

namespace sim {

struct SimArguments {
  bool show_help = false;     // --help, -h: the usage and what the program is, nothing else
  bool show_version = false;  // --version
  bool use_pty = false;
  bool use_tcp = false;
  std::string host = "127.0.0.1";
  int port = 0;
  SimConfig config;
  ServeOptions options;
  ViewOptions view;
};

// Reads argv[1..argc-1] into arguments. On a fault returns false with the
// reason in error, one line. --help and --version end the reading there.
// The arena is not read here.
bool parse_sim_arguments(int argc, char** argv, SimArguments& arguments, std::string& error);

// The usage lines, for --help.
const char* sim_usage_text();
// The line after the reason of a fault.
inline constexpr const char* kSimHelpHint = "Try 'tarvik-sim --help'.\n";
// What the program is, for --help.
const char* sim_about_text();

}  // namespace sim
