#include "console/console_input.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <poll.h>
#include <streambuf>
#include <unistd.h>

#include "driver/stop_flag.h"
#include "session/console_state.h"
#include "interpreter/program_exit.h"
#include "interpreter/run_in_progress.h"

namespace {

class WaitingInput final : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      if (!wait_for_input(STDIN_FILENO)) continue;
      const ssize_t got = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (got > 0) {
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return traits_type::eof();  // end of input, or input that cannot be read
    }
  }

 private:
  char buffer_[4096];
};

}  // namespace

bool wait_for_input(int fd, bool* interrupted) {
  for (;;) {
    if (const int stop = console_state.link.stop->take()) {
      if (stop == SIGTSTP) {
        suspend_now();  // a Ctrl-Z that came as a run ended
        return false;
      }
      if (stop == SIGINT && interrupted) {
        *interrupted = true;
        return false;
      }
      leave_on_signal(stop);
    }
    pollfd waits[2] = {{fd, POLLIN, 0}, {console_state.link.stop->wake_fd(), POLLIN, 0}};
    // The brick's keep-alive is the connection's (link_keep_alive_if_due);
    // a failed one is not said here, at the prompt: the next command finds
    // the link gone and says so.
    const int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, link_ms_until_keep_alive(console_state.link));
    if (ready == 0) link_keep_alive_if_due(console_state.link);
    if (ready < 0 && errno == EINTR && !console_state.link.stop->requested()) return false;  // Ctrl-Z and fg, a resize
    if (ready < 0 && errno != EINTR) return true;  // let the read say what is wrong
    if (ready > 0 && waits[0].revents != 0 && !console_state.link.stop->requested()) return true;
  }
}

void install_console_input() {
  static WaitingInput input;
  std::cin.rdbuf(&input);
}
