// Escape sequences written here (only when standard output is a terminal):
//   ESC[40m ESC[92m   black background, bright green text
//   ESC[0m            reset the colours (at exit, and on a fatal signal)
//   ESC[H ESC[2J ESC[3J  cursor home, clear the screen and its scroll-back
#include "console/terminal_effects.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "driver/stop_request.h"
#include "interpreter/program_exit.h"

namespace {

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

constexpr char kResetColours[] = "\033[0m";

void reset_colours() { std::cout << kResetColours << std::flush; }

// What restore_terminal puts back: the colours once they were set, and the
// terminal whose mode a key wait changed.
volatile sig_atomic_t colours_set = 0;
volatile sig_atomic_t raw_tty_fd = -1;
termios saved_mode{};

// Puts the terminal in single-key mode for its lifetime; restores it when it
// ends (restore_terminal does it too, for a signal that ends the wait).
class SingleKeyMode {
 public:
  explicit SingleKeyMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_mode) != 0) return;
    termios raw = saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still works
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_tty_fd = fd_;
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~SingleKeyMode() {
    if (active_) {
      // A key such as an arrow sends several bytes: drop the rest of them.
      ::tcflush(fd_, TCIFLUSH);
      ::tcsetattr(fd_, TCSANOW, &saved_mode);
    }
    raw_tty_fd = -1;
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
};

// Returns the stop signal that ended the wait, or 0 after a key press.
int wait_for_key_on_terminal() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;  // no controlling terminal: nobody to press a key
  int stop = 0;
  {
    SingleKeyMode mode(fd);
    if (mode.active()) {
      for (;;) {
        if ((stop = brickdrv::take_stop_signal()) != 0) break;
        pollfd waits[2] = {{fd, POLLIN, 0}, {brickdrv::stop_wake_fd(), POLLIN, 0}};
        if (::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
        if (waits[0].revents == 0) continue;
        char key = 0;
        if (::read(fd, &key, 1) >= 0 || errno != EINTR) break;
      }
    }
  }
  ::close(fd);
  return stop;
}

}  // namespace

void restore_terminal() {
  const int fd = raw_tty_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_mode);
  if (colours_set) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, kResetColours, sizeof kResetColours - 1);
  }
}

void set_console_colours() {
  if (!output_is_terminal()) return;
  std::cout << "\033[40m\033[92m" << std::flush;
  colours_set = 1;
  std::atexit(reset_colours);
}

void pause_for_key() {
  std::cout << "Press any key to continue . . . " << std::flush;
  if (::isatty(STDIN_FILENO) == 1) {
    // Ctrl-C while the key is awaited leaves the program, as at a question.
    if (const int stop = wait_for_key_on_terminal()) leave_on_signal(stop);
  }
  std::cout << std::endl;
}

void clear_screen() {
  if (!output_is_terminal()) return;
  std::cout << "\033[H\033[2J\033[3J" << std::flush;
}
