/*
 * Turns the command line into SimArguments, left to right, and stops at the first fault with
 * false. take_view_option sees each argument first; what it does not take goes to the chain of
 * options, where value fetches the word that follows. Fields are written as the options come, so
 * after a failure arguments may be half filled and must not be used. The choice between --pty and
 * --listen needs the whole line and is checked last.
 */
#include "sim/view/sim_arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "protocol/name_field.h"
#include "sim/sim_world.h"

namespace sim {

namespace {

// Each client costs a descriptor and, with --per-client, a brick.
constexpr long kMostClients = 1000;
constexpr long kLongestIdleS = 24 * 3600;

// A whole number from lowest to highest, and nothing after it.
bool parse_whole(const char* text, long lowest, long highest, int& out) {
  char* end = nullptr;
  // strtol sets errno when the number overflows but does not clear it on success, so an old value
  // would refuse a good number.
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  // Refuses no digits, trailing characters ("12x"), overflow and a number out of range. Both
  // callers' upper limits (1000 and 86400) fit an int, so the cast loses nothing; out is untouched
  // on failure.
  if (end == text || *end || errno != 0 || n < lowest || n > highest) return false;
  out = static_cast<int>(n);
  return true;
}

bool parse_port(const std::string& text, int& port) {
  // Five digits are at most 99999, which atoi can hold, so 65536 to 99999 are left for the last
  // test. Port 0 passes.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  port = std::atoi(text.c_str());
  return port <= 65535;
}

bool parse_listen(const std::string& address, SimArguments& arguments) {
  std::string port_text = address;
  // The last colon splits, so "[::1]:4000" gives port 4000 and host "::1", its brackets taken off
  // below. "4000" alone keeps the host that arguments already had, and ":4000" is refused for its
  // empty host.
  const auto colon = address.rfind(':');
  if (colon != std::string::npos) {
    arguments.host = address.substr(0, colon);
    port_text = address.substr(colon + 1);
  }
  std::string& host = arguments.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty() && parse_port(port_text, arguments.port);
}

}  // namespace

const char* sim_usage_text() {
  return "usage: tarvik-sim (--pty | --listen [HOST:]PORT) [--name NAME] [--seed N]\n"
         "                  [--log FILE] [--world SETTINGS] [--latency MS] [--link LINK] [--verbose]\n"
         "                  [--arena FILE|default] [--trace FILE.svg] [--http [HOST:]PORT]\n"
         "                  [--shared | --per-client] [--max-clients N] [--idle-timeout S]\n"
         "       tarvik-sim --help | --version\n"
         "  SETTINGS: e.g. light=45,touch=1,sound=30,sonar=120,port2=camera\n"
         "  LINK: e.g. bt,sleep=60000,connect=3000,late=2500,every=4\n";
}

const char* sim_about_text() {
  return "A simulated NXT brick that speaks the Bluetooth framing on a pseudo-terminal\n"
         "(--pty prints its path) or a TCP port, until interrupted. Over TCP every client\n"
         "drives the one brick (--shared, the default); with --per-client a client that\n"
         "comes while the brick is taken gets one of its own. When --max-clients are\n"
         "connected, one that has sent nothing for --idle-timeout seconds (default 60;\n"
         "0: never) gives its place up to a new client. See tarvik-sim(1).\n";
}

bool parse_sim_arguments(int argc, char** argv, SimArguments& arguments, std::string& error) {
  SimConfig& config = arguments.config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (const int taken = take_view_option(argc, argv, i, arguments.view, error)) {
      if (taken < 0) return false;
      continue;
    }
    const char* v = nullptr;
    // Moves i on, so the loop does not read the value as an option. Any word is taken, even one
    // that starts with "--"; only at the end of the line does v stay null.
    auto value = [&](const char* missing) {
      if (i + 1 < argc) v = argv[++i];
      if (!v) error = missing;
      return v != nullptr;
    };
    if (arg == "--help" || arg == "-h") {
      // Returns before the check for --pty or --listen, so --help works alone; the caller must
      // look at show_help and show_version first.
      arguments.show_help = true;
      return true;
    } else if (arg == "--version") {
      arguments.show_version = true;
      return true;
    } else if (arg == "--pty") {
      arguments.use_pty = true;
    } else if (arg == "--listen") {
      if (!value("--listen needs [HOST:]PORT")) return false;
      if (!parse_listen(v, arguments)) {
        error = "bad --listen address";
        return false;
      }
      arguments.use_tcp = true;
    } else if (arg == "--name") {
      if (!value("--name needs 1 to 15 characters")) return false;
      // Counts bytes, so a UTF-8 letter outside ASCII takes two or more of the places.
      if (!*v || std::strlen(v) > wire::kBrickNameLength) {
        error = "--name needs 1 to 15 characters";
        return false;
      }
      config.name = v;
    } else if (arg == "--seed") {
      if (!value("--seed needs a number")) return false;
      char* end = nullptr;
      config.seed = std::strtoull(v, &end, 10);
      if (end == v || *end) {
        error = "--seed needs a number";
        return false;
      }
    } else if (arg == "--log") {
      if (!value("--log needs a file")) return false;
      config.log_path = v;
    } else if (arg == "--world") {
      if (!value("--world needs settings such as light=45,sonar=120")) return false;
      std::string why;
      if (!world_parse(v, config.world, why)) {
        error = "--world: " + why;
        return false;
      }
    } else if (arg == "--latency") {
      // When the value is missing, value has already set error, which is then written again from
      // this why, so the two texts must agree. The || keeps latency_parse from getting a null v.
      std::string why = "needs milliseconds";
      if (!value("--latency: needs milliseconds") || !latency_parse(v, config.latency, why)) {
        error = "--latency: " + why;
        return false;
      }
    } else if (arg == "--link") {
      std::string why = "needs settings such as bt,sleep=60000";
      if (!value("--link: needs settings such as bt,sleep=60000") || !link_parse(v, config.latency, why)) {
        error = "--link: " + why;
        return false;
      }
    } else if (arg == "--verbose") {
      arguments.options.verbose = true;
    } else if (arg == "--shared") {
      arguments.options.shared = true;  // the default, still accepted
    } else if (arg == "--per-client") {
      arguments.options.shared = false;
    } else if (arg == "--idle-timeout") {
      const std::string limit = "--idle-timeout needs seconds from 0 (never) to " + std::to_string(kLongestIdleS);
      if (!value(limit.c_str()) || !parse_whole(v, 0, kLongestIdleS, arguments.options.idle_timeout_s)) {
        error = limit;
        return false;
      }
    } else if (arg == "--max-clients") {
      const std::string limit = "--max-clients needs a number from 1 to " + std::to_string(kMostClients);
      if (!value(limit.c_str()) || !parse_whole(v, 1, kMostClients, arguments.options.max_clients)) {
        error = limit;
        return false;
      }
    } else {
      error = "unknown argument: " + arg;
      return false;
    }
  }
  // Equal means that neither or both were given.
  if (arguments.use_pty == arguments.use_tcp) {
    error = "give exactly one of --pty and --listen";
    return false;
  }
  return true;
}

}  // namespace sim
