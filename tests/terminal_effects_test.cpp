// The console on a real terminal (a pseudo-terminal): colours, the key wait
// of "pause" and the cleared screen, and the terminal's mode put back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support/run_program.h"

namespace {

using namespace std::chrono_literals;

// build/tarvik with a pseudo-terminal as its controlling terminal and its
// three standard streams.
class TerminalRun : public testing::Test {
 protected:
  void SetUp() override {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setenv("TARVIK_BRICKS", "sim", 1);
      ::unsetenv("TARVIK_TRACE");
      ::unsetenv("TARVIK_SIM_LOG");
      const std::string path = testing_support::tarvik_path();
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Our own hold on the terminal, so its mode can be read after the program ends.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }

  void TearDown() override {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  // Reads the terminal until text has appeared (true) or 10 s have passed.
  bool read_until(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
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

  void type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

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
    for (int i = 0; i < 500 && !single_key_mode(); ++i) std::this_thread::sleep_for(10ms);
    return single_key_mode();
  }

  int wait_status() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      read_during(10ms);
    }
    reaped_ = true;
    // What the program wrote last may reach our side of the terminal only
    // after it has ended.
    read_during(100ms);
    return status;
  }

  void answer_set_up_up_to_the_pause() {
    ASSERT_TRUE(read_until("(3)Exit")) << out_;
    type("1\n");
    ASSERT_TRUE(read_until("Do you want instructions?")) << out_;
    type("n\n");
    ASSERT_TRUE(read_until("OUT_A: ")) << out_;
    // The rest of this line is left for the command loop, after the key press.
    type("0 1 2 0 1 2 3 Kill();\n");
    ASSERT_TRUE(read_until("Press any key to continue . . . ")) << out_;
  }

  std::string out_;

 private:
  bool read_for(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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
};

TEST_F(TerminalRun, PauseWaitsForOneKeyAndTheLineRestGoesToTheCommandLoop) {
  answer_set_up_up_to_the_pause();
  EXPECT_TRUE(out_.starts_with("\033[40m\033[92m")) << testing::PrintToString(out_.substr(0, 20));
  ASSERT_TRUE(becomes_single_key_mode());
  read_during(300ms);
  EXPECT_EQ(out_.find("Battery Level:"), std::string::npos) << "went on without a key press";

  type("k");
  ASSERT_TRUE(read_until("\033[H\033[2J\033[3J|-------------")) << out_;
  ASSERT_TRUE(read_until("Unknown Command:  Kill();")) << out_;
  EXPECT_EQ(out_.find("Kill();k"), std::string::npos) << "the key press was echoed or read as input";

  ASSERT_TRUE(read_until(">>>")) << out_;
  ASSERT_TRUE(becomes_single_key_mode());  // the line editor reads keys one by one
  type("\x04");  // end of input at the prompt
  ASSERT_TRUE(read_until("Tarvik is closing......Unload everything.")) << out_;
  const int status = wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Neither the key wait nor the line editor at ">>>" leaves its mode behind.
  EXPECT_TRUE(line_mode_with_echo());
  EXPECT_TRUE(out_.ends_with("\033[0m")) << testing::PrintToString(out_.substr(out_.size() - 20));
}

TEST_F(TerminalRun, InterruptDuringPauseRestoresTheTerminal) {
  answer_set_up_up_to_the_pause();
  ASSERT_TRUE(becomes_single_key_mode());
  type("\x03");  // Ctrl-C: the terminal sends SIGINT
  const int status = wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(line_mode_with_echo());
  EXPECT_TRUE(read_until("\033[0m")) << "colours left set";  // after "Press any key"
}

TEST_F(TerminalRun, InterruptAtThePromptPutsTheColoursBack) {
  answer_set_up_up_to_the_pause();
  ASSERT_TRUE(becomes_single_key_mode());
  type("k");
  ASSERT_TRUE(read_until("Unknown Command:  Kill();")) << out_;
  ASSERT_TRUE(read_until(">>>")) << out_;
  type("\x03");
  const int status = wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(read_until("\033[0m")) << testing::PrintToString(out_.substr(out_.size() - 20));  // after Kill();
}

}  // namespace
