// tarvik-sim: a standalone simulated brick that speaks the Bluetooth framing on
// a pseudo-terminal or a TCP port, until interrupted.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "protocol/visible_text.h"
#include "sim/stream_server.h"
#include "sim/view/sim_arguments.h"
#include "sim/view/sim_view.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void say(const std::string& line) { std::fprintf(stderr, "tarvik-sim: %s\n", wire::visible_text(line).c_str()); }

int usage(const std::string& why) {
  std::fprintf(stderr, "tarvik-sim: %s\n%s", wire::visible_text(why).c_str(), sim::kSimHelpHint);
  return 2;
}

// Where the console finds this brick, for whoever started it by hand.
void say_how_to_connect(const std::string& entry) {
  std::fprintf(stderr, "tarvik-sim: serving a simulated brick; connect with TARVIK_BRICKS=%s\n", entry.c_str());
}

// Every client and every page's event stream is a descriptor: the soft
// limit goes up to the hard one, so that --max-clients and the page's
// streams fit.
void allow_many_descriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  sim::SimArguments arguments;
  std::string error;
  if (!sim::parse_sim_arguments(argc, argv, arguments, error)) return usage(error);
  if (arguments.show_help) {
    std::printf("%s%s", sim::sim_usage_text(), sim::sim_about_text());
    return 0;
  }
  if (arguments.show_version) {
    std::printf("tarvik-sim %s\n", TARVIK_VERSION);
    return 0;
  }
  const bool use_pty = arguments.use_pty;
  const std::string& host = arguments.host;
  const int port = arguments.port;
  sim::SimConfig& config = arguments.config;
  sim::ServeOptions& options = arguments.options;
  options.stop = &g_stop;
  const sim::ViewOptions& view = arguments.view;
  std::string arena_error;
  if (!sim::apply_view_options(view, config, arena_error)) return usage(arena_error);

  options.wake_fd = sim::catch_stop_signals(g_stop);
  if (options.wake_fd < 0) {
    std::perror("tarvik-sim: cannot catch SIGINT and SIGTERM");
    return 1;
  }
  // A file size limit makes a write of the trace or the log fail with its
  // reason, which is said, instead of ending the simulator.
  std::signal(SIGXFSZ, SIG_IGN);
  config.warn = say;
  // With --per-client, a client that comes while the brick is taken gets
  // one of its own, set up alike.
  options.own_brick = &config;
  allow_many_descriptors();

  sim::SimBrick brick;
  sim::sim_init(brick, config);
  if (!config.log_path.empty() && !brick.log_file) return 1;  // said why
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
    const std::string entry = "serial:" + path;
    if (!viewer.start(entry, view_error)) {
      std::fprintf(stderr, "tarvik-sim: %s\n", view_error.c_str());
      return 1;
    }
    say_how_to_connect(entry);
    result = sim::serve_pty(brick, master, options);
    ::close(master);
    ::close(slave);
  } else {
    int bound = 0;
    std::string listen_error;
    const int fd = sim::listen_tcp(host, port, bound, listen_error);
    if (fd < 0) {
      std::fprintf(stderr, "tarvik-sim: %s\n", listen_error.c_str());
      return 1;
    }
    std::printf("%s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    const std::string shown_host = host.find(':') == std::string::npos ? host : "[" + host + "]";
    const std::string entry = "tcp:" + shown_host + ":" + std::to_string(bound);
    if (!viewer.start(entry, view_error)) {
      std::fprintf(stderr, "tarvik-sim: %s\n", view_error.c_str());
      return 1;
    }
    say_how_to_connect(entry);
    result = sim::serve_tcp(brick, fd, options);
    ::close(fd);
  }
  viewer.finish();
  sim::sim_release(brick);
  if (result == sim::kSwitchedOff) {
    std::fprintf(stderr, "tarvik-sim: the brick switched itself off: no KEEPALIVE within its sleep time\n");
    return 0;
  }
  return result == 0 ? 0 : 1;
}
