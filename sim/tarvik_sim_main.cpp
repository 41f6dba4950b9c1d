// tarvik-sim: a standalone simulated brick that speaks the Bluetooth framing on
// a pseudo-terminal or a TCP port, until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "protocol/name_field.h"
#include "sim/sim_world.h"
#include "sim/stream_server.h"
#include "sim/view/sim_view.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: tarvik-sim (--pty | --listen [HOST:]PORT) [--name NAME] [--seed N]\n"
    "                  [--log FILE] [--world SETTINGS] [--latency MS] [--verbose]\n"
    "                  [--arena FILE|default] [--trace FILE.svg] [--http [HOST:]PORT]\n"
    "       tarvik-sim --help | --version\n"
    "  SETTINGS: e.g. light=45,touch=1,sound=30,sonar=120,port2=camera\n";

constexpr const char* kAbout =
    "A simulated NXT brick that speaks the Bluetooth framing on a pseudo-terminal\n"
    "(--pty prints its path) or a TCP port, until interrupted. See tarvik-sim(1).\n";

int usage(const char* why) {
  std::fprintf(stderr, "tarvik-sim: %s\n%s", why, kUsage);
  return 2;
}

// Where the console finds this brick, for whoever started it by hand.
void say_how_to_connect(const std::string& entry) {
  std::fprintf(stderr, "tarvik-sim: serving a simulated brick; connect with TARVIK_BRICKS=%s\n", entry.c_str());
}

bool parse_port(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  port = std::atoi(text.c_str());
  return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  bool use_pty = false;
  bool use_tcp = false;
  std::string host = "127.0.0.1";
  int port = 0;
  sim::SimConfig config;
  sim::ServeOptions options;
  options.stop = &g_stop;
  sim::ViewOptions view;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string view_error;
    if (const int taken = sim::take_view_option(argc, argv, i, view, view_error)) {
      if (taken < 0) return usage(view_error.c_str());
      continue;
    }
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kAbout);
      return 0;
    } else if (arg == "--version") {
      std::printf("tarvik-sim %s\n", TARVIK_VERSION);
      return 0;
    } else if (arg == "--pty") {
      use_pty = true;
    } else if (arg == "--listen") {
      const char* v = value("--listen");
      if (!v) return usage("--listen needs [HOST:]PORT");
      const std::string address = v;
      std::string port_text = address;
      const auto colon = address.rfind(':');
      if (colon != std::string::npos) {
        host = address.substr(0, colon);
        port_text = address.substr(colon + 1);
      }
      if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      if (host.empty() || !parse_port(port_text, port)) return usage("bad --listen address");
      use_tcp = true;
    } else if (arg == "--name") {
      const char* v = value("--name");
      if (!v || !*v || std::strlen(v) > wire::kBrickNameLength) return usage("--name needs 1 to 15 characters");
      config.name = v;
    } else if (arg == "--seed") {
      const char* v = value("--seed");
      char* end = nullptr;
      if (!v) return usage("--seed needs a number");
      config.seed = std::strtoull(v, &end, 10);
      if (end == v || *end) return usage("--seed needs a number");
    } else if (arg == "--log") {
      const char* v = value("--log");
      if (!v) return usage("--log needs a file");
      config.log_path = v;
    } else if (arg == "--world") {
      const char* v = value("--world");
      if (!v) return usage("--world needs settings such as light=45,sonar=120");
      std::string error;
      if (!sim::world_parse(v, config.world, error)) return usage(("--world: " + error).c_str());
    } else if (arg == "--latency") {
      const char* v = value("--latency");
      std::string error;
      if (!v || !sim::latency_parse(v, config.latency, error)) return usage(("--latency: " + error).c_str());
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else {
      return usage(("unknown argument: " + arg).c_str());
    }
  }
  if (use_pty == use_tcp) return usage("give exactly one of --pty and --listen");
  std::string arena_error;
  if (!sim::apply_view_options(view, config, arena_error)) return usage(arena_error.c_str());

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGPIPE, SIG_IGN);

  sim::SimBrick brick;
  sim::sim_init(brick, config);
  if (!config.log_path.empty() && !brick.log_file) {
    std::perror(("tarvik-sim: cannot open the log " + config.log_path).c_str());
    return 1;
  }
  sim::SimView viewer(brick, view);
  viewer.attach(options);
  int result = 0;
  std::string view_error;
  if (use_pty) {
    std::string path;
    int slave = -1;
    const int master = sim::open_pty(path, slave);
    if (master < 0) {
      std::perror("tarvik-sim: cannot open a pseudo-terminal");
      return 1;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    if (!viewer.start(view_error)) {
      std::fprintf(stderr, "tarvik-sim: %s\n", view_error.c_str());
      return 1;
    }
    say_how_to_connect("serial:" + path);
    result = sim::serve_pty(brick, master, options);
    ::close(master);
    ::close(slave);
  } else {
    int bound = 0;
    const int fd = sim::listen_tcp(host, port, bound);
    if (fd < 0) {
      std::fprintf(stderr, "tarvik-sim: cannot listen on %s:%d\n", host.c_str(), port);
      return 1;
    }
    std::printf("%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    if (!viewer.start(view_error)) {
      std::fprintf(stderr, "tarvik-sim: %s\n", view_error.c_str());
      return 1;
    }
    const std::string shown_host = host.find(':') == std::string::npos ? host : "[" + host + "]";
    say_how_to_connect("tcp:" + shown_host + ":" + std::to_string(bound));
    result = sim::serve_tcp(brick, fd, options);
    ::close(fd);
  }
  viewer.finish();
  sim::sim_release(brick);
  return result == 0 ? 0 : 1;
}
