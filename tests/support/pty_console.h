// build/tarvik with a pseudo-terminal as its controlling terminal and its
// three standard streams: type keys, read the screen, send signals, read the
// terminal's mode afterwards. Header only.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"

namespace testing_support {

class PtyConsole {
 public:
  PtyConsole() = default;
  PtyConsole(const PtyConsole&) = delete;
  PtyConsole& operator=(const PtyConsole&) = delete;
  ~PtyConsole() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  // Starts the program with env on top of the test's own environment
  // (TARVIK_TRACE and TARVIK_SIM_LOG removed unless env sets them), in
  // working_dir when one is given; through the command in prefix when one is
  // given (setpriv ... to run it as another user).
  bool start(const std::map<std::string, std::string>& env, const std::string& working_dir = "",
             const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> words = prefix;
    words.push_back(tarvik_path());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::unsetenv("TARVIK_TRACE");
      ::unsetenv("TARVIK_SIM_LOG");
      for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
      if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // Our own hold on the terminal, so its mode can be read after the program ends.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    return slave_ >= 0;
  }

  // Reads the terminal until text has appeared after what was seen so far
  // (true) or 10 s have passed.
  bool read_until(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out_.find(text, seen_) == std::string::npos) {
      if (!read_for(deadline)) return false;
    }
    seen_ = out_.find(text, seen_) + text.size();
    return true;
  }

  // Reads whatever comes within the given time.
  void read_during(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (read_for(deadline)) {
    }
  }

  bool type(const std::string& keys) {
    return ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  void signal(int signal_number) { ::kill(pid_, signal_number); }
  pid_t pid() const { return pid_; }

  bool single_key_mode() {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
  }

  bool line_mode_with_echo() {
    termios mode{};
    ::tcgetattr(slave_, &mode);
    return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }

  // The mode changes just after the request is printed: give it a moment.
  bool becomes_single_key_mode() {
    for (int i = 0; i < 500 && !single_key_mode(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return single_key_mode();
  }

  // The wait status once the program ended, -1 when it ran past 10 s.
  // With a signal given, it is sent again and again until the program ends
  // (signals that reach it while it is on its way out).
  int wait_status(int repeated_signal = 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      if (repeated_signal != 0) signal(repeated_signal);  // not yet collected: the number is still its own
      read_during(std::chrono::milliseconds(repeated_signal != 0 ? 0 : 10));
    }
    reaped_ = true;
    read_during(std::chrono::milliseconds(100));  // what it wrote just before it ended
    return status;
  }

  // The Bluetooth set-up up to its pause: no instructions, OUT_A other,
  // OUT_B left, OUT_C right, then the sensors; rest is left on the last
  // role's line for the command loop.
  bool answer_set_up_up_to_the_pause(const std::string& rest = "") {
    return read_until("(3)Exit") && type("1\n") && read_until("Do you want instructions?") && type("n\n") &&
           read_until("OUT_A: ") && type("2 0 1 0 1 2 3" + rest + "\n") &&
           read_until("Press any key to continue . . . ");
  }

  // The set-up, the key press and the first prompt.
  bool reach_the_prompt() {
    return answer_set_up_up_to_the_pause() && becomes_single_key_mode() && type("k") && read_until(">>>");
  }

  const std::string& out() const { return out_; }

 private:
  bool read_for(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  bool reaped_ = false;
  std::size_t seen_ = 0;
  std::string out_;
};

}  // namespace testing_support
