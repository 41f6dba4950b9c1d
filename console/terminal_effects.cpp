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

#include "console/stop_signals.h"
#include "driver/stop_flag.h"
#include "session/console_state.h"
#include "interpreter/program_exit.h"
#include "interpreter/run_in_progress.h"
#include "interpreter/terminal_restore.h"

namespace {

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

constexpr char kConsoleColours[] = "\033[40m\033[92m";
constexpr char kPauseText[] = "Press any key to continue . . . ";

void reset_colours() { std::cout << kResetColours << std::flush; }

// Ctrl-Z: the shell gets its terminal back as it was (modes, colours); fg
// brings the console's colours back, a key wait waits again for one key,
// with its request shown anew below the shell's lines, and the line editor
// gets its own mode back (it shows its line again, line_editor.cpp).
extern "C" void suspend_and_resume(int signal_number) {
  if (run_in_progress()) {
    // The run stops its motors first and suspends the program itself. A
    // program already on its way out (SIGTERM...) just goes on leaving.
    const int pending = pending_stop_request();
    if (pending == 0 || pending == SIGINT) note_stop_request(SIGTSTP);
    return;
  }
  const int saved_errno = errno;
  const int fd = key_wait_fd();
  termios key_wait_mode{};
  const bool waiting_for_key = fd >= 0 && ::tcgetattr(fd, &key_wait_mode) == 0;
  if (waiting_for_key) ::tcsetattr(fd, TCSANOW, &mode_before_key_wait());
  termios editing_mode{};
  const termios* shell_mode = mode_at_start();
  const bool editing = !waiting_for_key && line_editing() && shell_mode && ::tcgetattr(STDIN_FILENO, &editing_mode) == 0;
  if (editing) ::tcsetattr(STDIN_FILENO, TCSANOW, shell_mode);
  if (colours_are_set()) write_to_terminal(kResetColours);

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

  if (colours_are_set()) write_to_terminal(kConsoleColours);
  if (editing) ::tcsetattr(STDIN_FILENO, TCSANOW, &editing_mode);
  if (waiting_for_key) {
    ::tcsetattr(fd, TCSANOW, &key_wait_mode);
    write_to_terminal(kPauseText);
  }
  errno = saved_errno;
}

// Puts the terminal in single-key mode for its lifetime; restores it when it
// ends (restore_terminal does it too, for a signal that ends the wait).
class SingleKeyMode {
 public:
  explicit SingleKeyMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_mode_) != 0) return;
    termios raw = saved_mode_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still works
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    note_key_wait(fd_, saved_mode_);
    active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~SingleKeyMode() {
    if (active_) {
      // A key such as an arrow sends several bytes: drop the rest of them.
      ::tcflush(fd_, TCIFLUSH);
      ::tcsetattr(fd_, TCSANOW, &saved_mode_);
    }
    note_key_wait_over();
  }
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_mode_{};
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
        if ((stop = console_state.link.stop->take()) == SIGTSTP) {
          suspend_now();  // a Ctrl-Z that came as a run ended
          stop = 0;
          continue;
        }
        if (stop != 0) break;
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
  note_terminal_at_start();
  if (!output_is_terminal()) return;
  std::cout << kConsoleColours << std::flush;
  note_colours_set();
  std::atexit(reset_colours);
}

void handle_suspend() { handle_unless_ignored(SIGTSTP, suspend_and_resume); }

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
