// Escape sequences written here (only when standard output is a terminal):
//   ESC[40m ESC[92m   black background, bright green text
//   ESC[0m            reset the colours (at exit, and on a fatal signal)
//   ESC[H ESC[2J ESC[3J  cursor home, clear the screen and its scroll-back
#include "console/terminal_effects.h"
#include "console/signal_handlers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "driver/stop_flag.h"
#include "session/console_state.h"
#include "interpreter/program_exit.h"

namespace {

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

constexpr char kResetColours[] = "\033[0m";
constexpr char kConsoleColours[] = "\033[40m\033[92m";
constexpr char kPauseText[] = "Press any key to continue . . . ";

void reset_colours() { std::cout << kResetColours << std::flush; }

// What restore_terminal and the suspend handler put back: the colours once they were set, and the
// terminal whose mode a key wait changed.
volatile sig_atomic_t colours_set = 0;
volatile sig_atomic_t raw_tty_fd = -1;
termios saved_mode{};
// The mode of the terminal on standard input as the program found it: the
// line editor changes it while it reads, and a program that a signal ends
// must not leave it so.
volatile sig_atomic_t start_mode_saved = 0;
termios start_mode{};

void write_out(const char* text, std::size_t length) {
  [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, text, length);
}

// Ctrl-Z: the shell gets its terminal back as it was (modes, colours); fg
// brings the console's colours back, and a key wait waits again for one key,
// with its request shown anew below the shell's lines. The line editor puts
// its own mode right around this (EL_SIGNAL).
extern "C" void suspend_and_resume(int signal_number) {
  const int saved_errno = errno;
  const int fd = raw_tty_fd;
  termios key_wait_mode{};
  const bool waiting_for_key = fd >= 0 && ::tcgetattr(fd, &key_wait_mode) == 0;
  if (waiting_for_key) ::tcsetattr(fd, TCSANOW, &saved_mode);
  if (colours_set) write_out(kResetColours, sizeof kResetColours - 1);

  struct sigaction suspending{};
  suspending.sa_handler = SIG_DFL;
  sigemptyset(&suspending.sa_mask);
  struct sigaction resuming{};
  ::sigaction(signal_number, &suspending, &resuming);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  ::raise(signal_number);
  ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // stops here until fg
  ::sigaction(signal_number, &resuming, nullptr);

  if (colours_set) write_out(kConsoleColours, sizeof kConsoleColours - 1);
  if (waiting_for_key) {
    ::tcsetattr(fd, TCSANOW, &key_wait_mode);
    write_out(kPauseText, sizeof kPauseText - 1);
  }
  errno = saved_errno;
}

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
        if ((stop = console_state.link.stop->take()) != 0) break;
        pollfd waits[2] = {{fd, POLLIN, 0}, {console_state.link.stop->wake_fd(), POLLIN, 0}};
        if (::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
        if (waits[0].revents == 0) continue;  // a signal (Ctrl-Z and fg), or a stop
        char key = 0;
        if (::read(fd, &key, 1) >= 0 || errno != EINTR) break;
      }
    }
  }
  ::close(fd);
  return stop;
}

}  // namespace

void set_console_colours() {
  if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &start_mode) == 0) start_mode_saved = 1;
  if (!output_is_terminal()) return;
  std::cout << kConsoleColours << std::flush;
  colours_set = 1;
  std::atexit(reset_colours);
}

void restore_terminal() {
  const int fd = raw_tty_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_mode);
  if (start_mode_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &start_mode);
  if (colours_set) write_out(kResetColours, sizeof kResetColours - 1);
}

void handle_suspend() {
  if (::isatty(STDIN_FILENO) != 1 && !output_is_terminal()) return;
  handle_unless_ignored(SIGTSTP, suspend_and_resume);
}

void pause_for_key() {
  std::cout << kPauseText << std::flush;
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
