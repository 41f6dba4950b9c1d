// tarvik-sim's view of its robot: --arena puts the robot in an arena,
// --trace writes the arena and the robot's path as SVG (at the end and on
// SIGUSR1), --http serves the live page.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sim/sim_brick.h"
#include "sim/stream_server.h"

namespace sim {

class LivePage;

struct ViewOptions {
  std::string arena;  // a file or "default"
  std::string trace;  // an SVG file
  bool http = false;
  std::string http_host = "127.0.0.1";  // loopback unless a host is named
  int http_port = 0;
};

// Takes argv[i] and its value when it is one of the view's options: returns
// 1 and moves i past the value; 0 when it is not one; -1 on a bad value,
// with the reason in error.
int take_view_option(int argc, char** argv, int& i, ViewOptions& view, std::string& error);

// Names the view's arena and trace in config and reads the arena. A trace or
// a live page without an arena named (here or in --world) gets the built-in one.
bool apply_view_options(const ViewOptions& view, SimConfig& config, std::string& error);

class SimView {
 public:
  SimView(SimBrick& brick, const ViewOptions& view);
  ~SimView();
  SimView(const SimView&) = delete;
  SimView& operator=(const SimView&) = delete;

  // Starts the live page, if asked, and prints its address on a line of its
  // own. where: the TARVIK_BRICKS entry that reaches the brick, for the page.
  bool start(const std::string& where, std::string& error);
  // Lets the server share the brick with the page and write the trace on SIGUSR1.
  void attach(ServeOptions& options);
  // Writes the trace and stops the page.
  void finish();

 private:
  void write_trace();

  SimBrick& brick_;
  ViewOptions view_;
  std::mutex lock_;
  std::unique_ptr<LivePage> page_;
  bool finished_ = false;
};

}  // namespace sim
