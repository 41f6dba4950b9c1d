#include "interpreter/light_log_command.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "commands/sensor_input.h"
#include "interpreter/connection_guard.h"
#include "interpreter/failure_report.h"
#include "interpreter/sensor_commands.h"
#include "session/console_state.h"

namespace {

constexpr const char* kLogName = "light.log";

// The log, open for the command's run. O_APPEND puts every write at the end
// of the file, even while another program appends to it too.
class LightLog {
 public:
  LightLog() : fd_(::open(kLogName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)) {}
  ~LightLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  LightLog(const LightLog&) = delete;
  LightLog& operator=(const LightLog&) = delete;

  // One reading's three lines in one write, so nothing else lands between
  // them. Nothing is written when the file could not be opened; write
  // errors are not reported.
  void add_reading(int second, int value) {
    if (fd_ < 0) return;
    const std::string lines = "\nNew Data:\nSecond: " + std::to_string(second) + " Data: " + std::to_string(value) + "\n";
    std::size_t done = 0;
    while (done < lines.size()) {
      const ssize_t wrote = ::write(fd_, lines.data() + done, lines.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;
      done += static_cast<std::size_t>(wrote);
    }
  }

 private:
  int fd_;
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
