/*
 * Turns the view's command-line options into settings for the simulated brick, then runs the live
 * page and writes the SVG trace around a serving run. take_view_option fills a ViewOptions,
 * apply_view_options copies it into the config and loads the arena, and SimView works on a brick
 * that carries the result. Call start before serving, attach to share the page's mutex with the
 * server, and finish to end both outputs.
 */
#include "sim/view/sim_view.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "sim/arena_svg.h"
#include "sim/view/live_page.h"

namespace sim {

namespace {

// The handler only sets this flag, as little else is allowed in a signal handler; the idle
// callback does the writing.
volatile std::sig_atomic_t g_trace_asked = 0;

void on_trace_signal(int) { g_trace_asked = 1; }

bool parse_http_address(const std::string& address, ViewOptions& view) {
  std::string port_text = address;
  // The last colon splits host from port: "[::1]:8080" gives "[::1]" and "8080". With no colon the
  // whole value is the port and the host stays as it was.
  const auto colon = address.rfind(':');
  if (colon != std::string::npos) {
    view.http_host = address.substr(0, colon);
    port_text = address.substr(colon + 1);
  }
  std::string& host = view.http_host;
  // Brackets are dropped here and put back by start when it prints a host that contains a colon.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // At most five digits keep atoi within int; the last check then refuses 65536 to 99999. Port 0
  // passes.
  if (host.empty() || port_text.empty() || port_text.size() > 5) return false;
  for (char c : port_text)
    if (c < '0' || c > '9') return false;
  view.http_port = std::atoi(port_text.c_str());
  return view.http_port <= 65535;
}

}  // namespace

int take_view_option(int argc, char** argv, int& i, ViewOptions& view, std::string& error) {
  const std::string arg = argv[i];
  if (arg != "--arena" && arg != "--trace" && arg != "--http") return 0;
  if (i + 1 >= argc || !*argv[i + 1]) {
    error = arg + (arg == "--arena" ? " needs a file or default" : arg == "--trace" ? " needs a file" : " needs [HOST:]PORT");
    return -1;
  }
  const std::string value = argv[++i];
  if (arg == "--arena") view.arena = value;
  else if (arg == "--trace") view.trace = value;
  else if (!parse_http_address(value, view)) {
    error = "bad --http address " + value;
    return -1;
  } else {
    view.http = true;
  }
  return 1;
}

bool apply_view_options(const ViewOptions& view, SimConfig& config, std::string& error) {
  if (!view.arena.empty()) config.world.arena = view.arena;
  if (!view.trace.empty()) config.world.trace = view.trace;
  if (config.world.arena.empty() && (view.http || !config.world.trace.empty())) config.world.arena = "default";
  return sim_load_arena(config, error);
}

SimView::SimView(SimBrick& brick, const ViewOptions& view) : brick_(brick), view_(view) {}

SimView::~SimView() { finish(); }

bool SimView::start(const std::string& where, std::string& error) {
  // Tests the brick's own trace name, not view_, so a trace named without --trace arms the signal
  // too.
  if (!brick_.world.trace.empty()) std::signal(SIGUSR1, on_trace_signal);
  if (!view_.http) return true;
  page_ = std::make_unique<LivePage>(brick_, lock_, where);
  int bound = 0;
  if (!page_->start(view_.http_host, view_.http_port, bound, error)) {
    page_.reset();
    return false;
  }
  const bool v6 = view_.http_host.find(':') != std::string::npos;
  std::printf("http://%s%s%s:%d/\n", v6 ? "[" : "", view_.http_host.c_str(), v6 ? "]" : "", bound);
  // Flushed so that a program reading stdout through a pipe gets the address while the server
  // still runs.
  std::fflush(stdout);
  return true;
}

void SimView::attach(ServeOptions& options) {
  options.brick_lock = &lock_;
  options.idle = [this] {
    if (!g_trace_asked) return;
    // Cleared before the write, so a signal that comes during it asks for another trace.
    g_trace_asked = 0;
    write_trace();
  };
}

void SimView::finish() {
  if (finished_) return;
  // Set first, so the destructor's call after an explicit finish does nothing and the trace is not
  // written again.
  finished_ = true;
  if (page_) page_->stop();
  page_.reset();
  write_trace();
}

void SimView::write_trace() {
  if (!brick_.robot || brick_.world.trace.empty()) return;
  std::string svg;
  {
    // Covers only the advance and the drawing. The file is written after the lock is released, so
    // a slow disk does not hold up the server or the page.
    std::lock_guard<std::mutex> held(lock_);
    sim_advance(brick_);
    svg = arena_svg(*brick_.robot);
  }
  std::string error;
  if (!write_file_whole(brick_.world.trace, svg, error)) std::fprintf(stderr, "tarvik-sim: %s\n", error.c_str());
}

}  // namespace sim
