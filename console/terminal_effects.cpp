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
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace {

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

constexpr char kResetColours[] = "\033[0m";
constexpr char kConsoleColours[] = "\033[40m\033[92m";
constexpr char kPauseText[] = "Press any key to continue . . . ";

void reset_colours() { std::cout << kResetColours << std::flush; }

// What the signal handlers put back: the colours once they were set, and the
// terminal whose mode a key wait changed.
volatile sig_atomic_t colours_set = 0;
volatile sig_atomic_t raw_tty_fd = -1;
termios saved_mode{};

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_and_reraise(int signal_number) {
  const int fd = raw_tty_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_mode);
  if (colours_set) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, kResetColours, sizeof kResetColours - 1);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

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

// A signal the program was started to ignore (nohup) stays ignored.
bool install_restoring_handler(int signal_number, struct sigaction& previous) {
  if (::sigaction(signal_number, nullptr, &previous) != 0) return false;
  if (previous.sa_handler == SIG_IGN) return false;
  struct sigaction restoring{};
  restoring.sa_handler = restore_and_reraise;
  sigemptyset(&restoring.sa_mask);
  return ::sigaction(signal_number, &restoring, nullptr) == 0;
}

// Puts the terminal in single-key mode for its lifetime; restores it, and the
// signal handlers, when it ends.
class SingleKeyMode {
 public:
  explicit SingleKeyMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_mode) != 0) return;
    termios raw = saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still works
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
      installed_[i] = install_restoring_handler(kRestoringSignals[i], previous_[i]);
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
    for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i)
      if (installed_[i]) ::sigaction(kRestoringSignals[i], &previous_[i], nullptr);
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  struct sigaction previous_[std::size(kRestoringSignals)]{};
  bool installed_[std::size(kRestoringSignals)] = {};
};

void wait_for_key_on_terminal() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // no controlling terminal: nobody to press a key
  {
    SingleKeyMode mode(fd);
    if (mode.active()) {
      char key = 0;
      ssize_t got;
      do {
        got = ::read(fd, &key, 1);
      } while (got < 0 && errno == EINTR);
    }
  }
  ::close(fd);
}

}  // namespace

void set_console_colours() {
  if (!output_is_terminal()) return;
  std::cout << kConsoleColours << std::flush;
  colours_set = 1;
  std::atexit(reset_colours);
  // Ctrl-C (at the prompt or during a run) must not leave the shell green.
  for (int signal_number : kRestoringSignals) {
    struct sigaction previous{};
    install_restoring_handler(signal_number, previous);
  }
}

void handle_suspend() {
  if (::isatty(STDIN_FILENO) != 1 && !output_is_terminal()) return;
  struct sigaction previous{};
  if (::sigaction(SIGTSTP, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  struct sigaction suspending{};
  suspending.sa_handler = suspend_and_resume;
  sigemptyset(&suspending.sa_mask);
  suspending.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &suspending, nullptr);
}

void pause_for_key() {
  std::cout << kPauseText << std::flush;
  if (::isatty(STDIN_FILENO) == 1) wait_for_key_on_terminal();
  std::cout << std::endl;
}

void clear_screen() {
  if (!output_is_terminal()) return;
  std::cout << "\033[H\033[2J\033[3J" << std::flush;
}
