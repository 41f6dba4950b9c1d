// The console on a real terminal (a pseudo-terminal): colours, the key wait
// of "pause" and the cleared screen, and the terminal's mode put back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>

#include "support/pty_console.h"

namespace {

using namespace std::chrono_literals;

class TerminalRun : public testing::Test, protected testing_support::PtyConsole {
 protected:
  void SetUp() override { ASSERT_TRUE(start({{"TARVIK_BRICKS", "sim"}})); }

  void answer_set_up_up_to_the_pause() {
    // The rest of the last role's line is left for the command loop, after the key press.
    ASSERT_TRUE(PtyConsole::answer_set_up_up_to_the_pause(" Kill();")) << out();
  }

  const std::string& out_ = out();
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
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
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
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(read_until("\033[0m")) << testing::PrintToString(out_.substr(out_.size() - 20));  // after Kill();
}

}  // namespace
