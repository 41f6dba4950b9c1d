// The command line of tarvik-sim, read into one record.
#pragma once

#include <string>

#include "sim/sim_brick.h"
#include "sim/stream_server.h"
#include "sim/view/sim_view.h"

namespace sim {

struct SimArguments {
  bool use_pty = false;
  bool use_tcp = false;
  std::string host = "127.0.0.1";
  int port = 0;
  SimConfig config;
  ServeOptions options;
  ViewOptions view;
};

// Reads argv[1..argc-1] into arguments. On a fault returns false with the
// reason in error (the usage text is the caller's to print). The arena is
// not read here.
bool parse_sim_arguments(int argc, char** argv, SimArguments& arguments, std::string& error);

// The usage lines after the reason.
const char* sim_usage_text();

}  // namespace sim
