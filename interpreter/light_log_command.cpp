#include "interpreter/light_log_command.h"

#include <cstdio>
#include <string>

#include "commands/sensor_input.h"
#include "interpreter/connection_guard.h"
#include "interpreter/failure_report.h"
#include "interpreter/sensor_commands.h"
#include "protocol/local_file.h"
#include "session/console_state.h"

namespace {

constexpr const char* kLogName = "light.log";

// "light.log is a directory", "light.log: Permission denied".
std::string log_named_with(const std::string& why) {
  return std::string(kLogName) + (why.starts_with("is ") ? " " : ": ") + why;
}

// The log, open for the command's run. The safe appender refuses a symbolic
// link (the readings never go to a file someone else pointed the name at)
// and anything but a regular file (a FIFO would hold the command up), and
// every write is checked. The readings still show their screen text when
// they cannot be kept: standard error says why, once.
class LightLog {
 public:
  LightLog() {
    if (!file_.open(kLogName, 0644)) say_lost(file_.why(), "");
  }
  ~LightLog() {
    if (file_.is_open() && !file_.close()) say_lost(file_.why(), " of this run");
  }
  LightLog(const LightLog&) = delete;
  LightLog& operator=(const LightLog&) = delete;

  // One reading's three lines in one write, so nothing else lands between
  // them (O_APPEND puts it at the end, even while another program appends).
  void add_reading(int second, int value) {
    if (!file_.is_open()) return;
    const std::string lines = "\nNew Data:\nSecond: " + std::to_string(second) + " Data: " + std::to_string(value) + "\n";
    if (file_.write(lines)) return;
    say_lost(file_.why(), " from here on");
    file_.close();
  }

 private:
  static void say_lost(const std::string& why, const char* from) {
    std::fprintf(stderr, "tarvik: %s; the light readings%s are not written to it\n", log_named_with(why).c_str(), from);
  }
  localfile::Appender file_;
};

}  // namespace

void save_light_command() {
  if (!require_connection()) return;
  LightLog log;
  if (!ask_light_mode_and_set_up()) return;
  const int port = console_state.light_port;
  int seconds = 0;
  if (ask_poll_seconds(seconds)) {
    print_poll_heading();
    const bool whole = poll_on_schedule(seconds, [&](int second) {
      const int value = sensor_read_scaled(console_state.link, port);
      if (!exchange_worked()) return false;  // a failed reading is not logged
      log.add_reading(second, value);
      return true;
    });
    if (whole) print_poll_ending(false);
  }
  end_light_run(port);
}
