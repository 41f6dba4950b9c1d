// The console in a real terminal (tmux, an interactive bash in the pane):
// line editing, history and Tab completion at ">>>", control bytes shown
// visibly, the did-you-mean hint, the end of input at every question, and
// Ctrl-Z / fg. Piped runs of the same lines keep today's bytes. The screen
// is read with trailing blanks cut, so questions are matched without theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "support/run_program.h"
#include "support/tmux_terminal.h"

using namespace testing_support;

namespace {

constexpr const char* kStatusLine = "Battery Level:";
constexpr const char* kEnded = "console ended with status 0";
constexpr const char* kDegreeQuestion = "Please input the degree you want robot to turn:";

class ConsoleInTerminal : public testing::Test {
 protected:
  void SetUp() override {
    home_ = make_temp_dir();
    terminal_ = std::make_unique<TmuxTerminal>(std::map<std::string, std::string>{
        {"HOME", home_}, {"XDG_STATE_HOME", home_ + "/state"}, {"TARVIK_BRICKS", "sim"}});
    ASSERT_TRUE(terminal_->started()) << terminal_->screen();
  }
  void TearDown() override {
    terminal_.reset();
    std::filesystem::remove_all(home_);
  }

  TmuxTerminal& terminal() { return *terminal_; }

  void start_console() {
    terminal().type(tarvik_path() + "; echo \"console ended with status $?\"");
    terminal().press({"Enter"});
  }

  // Types a line once the program reads keys itself.
  void answer(const std::string& line) {
    ASSERT_TRUE(terminal().wait_for_key_reading()) << terminal().screen();
    terminal().type(line);
    terminal().press({"Enter"});
  }

  // The Bluetooth set-up (no instructions), up to its key wait.
  void set_up_to_pause() {
    ASSERT_TRUE(terminal().wait_for("(3)Exit")) << terminal().screen();
    answer("1");
    ASSERT_TRUE(terminal().wait_for("Do you want instructions?")) << terminal().screen();
    answer("n");
    ASSERT_TRUE(terminal().wait_for("OUT_A:")) << terminal().screen();
    answer("0 1 2 0 1 2 3");
    ASSERT_TRUE(terminal().wait_for("Press any key to continue . . .")) << terminal().screen();
    ASSERT_TRUE(terminal().wait_for_key_reading());
  }

  // The same, up to the first ">>>".
  void set_up_to_prompt() {
    set_up_to_pause();
    terminal().type("k");
    ASSERT_TRUE(terminal().wait_for(kStatusLine)) << terminal().screen();
    ASSERT_TRUE(terminal().wait_for(">>>")) << terminal().screen();
    ASSERT_TRUE(terminal().wait_for_key_reading());
  }

  void end_input_and_wait() {
    ASSERT_TRUE(terminal().wait_for_key_reading());
    terminal().press({"C-d"});
    ASSERT_TRUE(terminal().wait_for(kEnded)) << terminal().screen();
  }

  std::string home_;

 private:
  std::unique_ptr<TmuxTerminal> terminal_;
};

TEST_F(ConsoleInTerminal, EditRecallAndCompleteCommandsKeptInAPrivateHistory) {
  start_console();
  set_up_to_prompt();
  // A typing error fixed with the arrow keys before Enter.
  terminal().type("TurnLefx();");
  terminal().press({"Left", "Left", "Left", "BSpace"});
  terminal().type("t");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for(kDegreeQuestion)) << terminal().screen();
  answer("0");
  ASSERT_TRUE(terminal().wait_for(">>>", 2)) << terminal().screen();
  EXPECT_EQ(terminal().screen().find("Unknown Command"), std::string::npos) << terminal().screen();

  // Up brings the line back.
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().press({"Up"});
  ASSERT_TRUE(terminal().wait_for(">>>TurnLeft();", 2)) << terminal().screen();
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for(kDegreeQuestion, 2)) << terminal().screen();
  answer("0");

  // Ctrl-R finds it again by a piece of it.
  ASSERT_TRUE(terminal().wait_for(">>>", 3)) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().press({"C-r"});
  terminal().type("nLe");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for(kDegreeQuestion, 3)) << terminal().screen();
  answer("0");

  // Tab completes the command name; several candidates are listed.
  ASSERT_TRUE(terminal().wait_for(">>>", 4)) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().type("TurnL");
  terminal().press({"Tab"});
  ASSERT_TRUE(terminal().wait_for(">>>TurnLeft();", 3)) << terminal().screen();
  terminal().press({"C-a", "C-k"});
  terminal().type("Get");
  terminal().press({"Tab"});
  ASSERT_TRUE(terminal().wait_for("GetStatus();  GetLight();  GetTouch();  GetSound();  GetSonar();"))
      << terminal().screen();
  terminal().press({"C-a", "C-k"});
  answer("   ");  // only blanks: answered, never kept
  ASSERT_TRUE(terminal().wait_for(">>>", 6)) << terminal().screen();
  end_input_and_wait();

  const std::string path = home_ + "/state/tarvik/history";
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0) << path;
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  const std::string kept = read_file(path);
  EXPECT_NE(kept.find("TurnLeft();\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("TurnLefx"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("\\040\\040"), std::string::npos) << "a blank line was kept: " << kept;
  EXPECT_EQ(kept.find("\n0\n"), std::string::npos) << "an answer was kept: " << kept;

  // The next run recalls it.
  start_console();
  set_up_to_prompt();
  terminal().press({"Up"});
  ASSERT_TRUE(terminal().wait_for(">>>TurnLeft();", 1)) << terminal().screen();
  terminal().press({"C-a", "C-k"});
  end_input_and_wait();
}

// Keys that move the cursor only edit the line; a control byte put into it
// (Ctrl-V, then an arrow) is echoed as ^[, so the screen stays as written.
TEST_F(ConsoleInTerminal, ArrowKeysAndControlBytesLeaveTheScreenIntact) {
  start_console();
  set_up_to_prompt();
  terminal().press({"Left", "Up", "Right", "Down", "Enter"});
  ASSERT_TRUE(terminal().wait_for(">>>", 2)) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().type("Fo");
  terminal().press({"C-v", "Left", "Enter"});
  ASSERT_TRUE(terminal().wait_for("-----------------^")) << terminal().screen();
  const std::string shown = terminal().screen();
  EXPECT_NE(shown.find("\n>>>\n>>>Fo^["), std::string::npos) << shown;
  EXPECT_NE(shown.find("\nUnknown Command: Fo^["), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
  end_input_and_wait();
}

const char* const kMistyped[][2] = {
    {"forward();", "Forward();"}, {"Forward()", "Forward();"}, {"Exit", "Exit();"}, {"help", "Help();"},
    {"GetLigt();", "GetLight();"},
};

TEST_F(ConsoleInTerminal, DidYouMeanFollowsAMistypedCommand) {
  start_console();
  set_up_to_prompt();
  int prompts = 1;
  for (const auto& [typed, meant] : kMistyped) {
    answer(typed);
    ++prompts;
    ASSERT_TRUE(terminal().wait_for(">>>", prompts)) << terminal().screen();
    const std::string hint = std::string("-----------------^\nDid you mean ") + meant + "?\n>>>";
    EXPECT_NE(terminal().screen().find(hint), std::string::npos) << typed << "\n" << terminal().screen();
  }
  answer("Kill();");  // listed by Help(), but no command: nothing close enough
  ASSERT_TRUE(terminal().wait_for(">>>", prompts + 1)) << terminal().screen();
  EXPECT_EQ(occurrences(terminal().screen(), "Did you mean"), static_cast<int>(std::size(kMistyped)));
  end_input_and_wait();
}

TEST(ConsoleOnPipe, NoHintAndTheLineEchoedAsTyped) {
  std::string input = "1\nn\n0\n1\n2\n0\n1\n2\n3\n";
  for (const auto& row : kMistyped) input += std::string(row[0]) + "\n";
  input += "Fo\033[Dx\n";
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "sim"}};
  const ProgramRun run = run_program(tarvik_path(), input, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.find("Did you mean"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Unknown Command: Fo\033[Dx\n"), std::string::npos) << run.out;
}

// Input from a pipe, output on the terminal: no editing, but the hint, the
// visible echo and the line ended after the last question are there.
TEST_F(ConsoleInTerminal, PipedInputToTheTerminalEndsItsLastQuestionsLine) {
  terminal().type("printf '1\\nn\\n0\\n1\\n2\\n0\\n1\\n2\\n3\\nhelp\\nFo\\033[Dx\\nForward();\\n' | " + tarvik_path() +
                  "; echo \"console ended with status $?\"");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for(kEnded)) << terminal().screen();
  const std::string shown = terminal().screen();
  EXPECT_NE(shown.find("Did you mean Help();?\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Unknown Command: Fo^[[Dx\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(Power Persent 1-100):\nconsole ended with status 0"), std::string::npos) << shown;
}

// End of input at a question: the line is ended before the shell's next
// line, and the status is 0.
struct EndOfInputCase {
  const char* name;
  std::vector<std::string> commands;  // typed at ">>>" first; none: at the set-up
  const char* question;
  int answers_before;                 // set-up answers given before it (all: 3)
};

void PrintTo(const EndOfInputCase& one, std::ostream* out) { *out << one.name; }

class EndOfInput : public ConsoleInTerminal, public testing::WithParamInterface<EndOfInputCase> {};

TEST_P(EndOfInput, EndsTheLineAndLeavesWithStatusZero) {
  const EndOfInputCase& one = GetParam();
  start_console();
  if (one.answers_before < 3) {
    const char* answers[] = {"1", "n"};
    const char* next[] = {"(3)Exit", "Do you want instructions?", "OUT_A:"};
    for (int i = 0; i < one.answers_before; ++i) {
      ASSERT_TRUE(terminal().wait_for(next[i])) << terminal().screen();
      answer(answers[i]);
    }
  } else {
    set_up_to_prompt();
    for (const std::string& line : one.commands) answer(line);
  }
  ASSERT_TRUE(terminal().wait_for(one.question)) << terminal().screen();
  end_input_and_wait();
  const std::string shown = terminal().screen();
  // The question's line holds nothing after the question but the editor's ^D.
  const std::size_t asked = shown.rfind(one.question);
  const std::size_t line_end = shown.find('\n', asked);
  ASSERT_NE(line_end, std::string::npos) << shown;
  const std::string rest = shown.substr(asked + std::string(one.question).size(), line_end - asked - std::string(one.question).size());
  EXPECT_TRUE(rest == "" || rest == "^D" || rest == " ^D") << one.name << ": '" << rest << "'\n" << shown;
  EXPECT_NE(shown.find(std::string("\n") + kEnded, asked), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Questions, EndOfInput,
    testing::Values(EndOfInputCase{"menu", {}, "(3)Exit", 0},
                    EndOfInputCase{"instructions", {}, "Do you want instructions?", 1},
                    EndOfInputCase{"role", {}, "OUT_A:", 2},
                    EndOfInputCase{"prompt", {}, ">>>", 3},
                    EndOfInputCase{"speed", {"Forward();"}, "(Power Persent 1-100):", 3},
                    EndOfInputCase{"duration", {"Forward();", "30"}, "(In millisecond):", 3},
                    EndOfInputCase{"degree", {"TurnRight();"}, kDegreeQuestion, 3},
                    EndOfInputCase{"light_mode", {"GetLight();"}, "(Sensor will not turn on the light)", 3},
                    EndOfInputCase{"poll_time", {"GetSound();"}, "poll data (Seconds):", 3},
                    EndOfInputCase{"reconnect_menu", {"ReConn();"}, "(3)Exit", 3}),
    [](const testing::TestParamInfo<EndOfInputCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleInTerminal, SuspendAndResumeGiveTheTerminalBackAndTakeItUpAgain) {
  start_console();
  set_up_to_pause();

  // Ctrl-Z at the pause: the shell's lines come in the terminal's own colours.
  terminal().press({"C-z"});
  ASSERT_TRUE(terminal().wait_for("Stopped")) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for(kShellPrompt, 2)) << terminal().screen();
  std::string coloured = terminal().screen(true);
  const std::string before_shell = coloured.substr(0, coloured.find("Stopped"));
  const std::string last_colour = before_shell.substr(before_shell.rfind("\033["));
  EXPECT_TRUE(last_colour.starts_with("\033[39m") || last_colour.starts_with("\033[49m") ||
              last_colour.starts_with("\033[0m") || last_colour.starts_with("\033[m"))
      << "the shell stayed green: " << testing::PrintToString(last_colour);

  // fg: colours back, and the pause takes one key, Enter not needed.
  terminal().type("fg");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for("Press any key to continue . . .", 2)) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  coloured = terminal().screen(true);
  EXPECT_NE(coloured.find("\033[92m", coloured.rfind("fg")), std::string::npos) << coloured;
  terminal().type("k");
  ASSERT_TRUE(terminal().wait_for(kStatusLine)) << terminal().screen();

  // Ctrl-Z at ">>>" in the middle of a line (the screen was cleared since):
  // fg shows the line again, to go on with.
  ASSERT_TRUE(terminal().wait_for(">>>")) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().type("TurnRi");
  ASSERT_TRUE(terminal().wait_for(">>>TurnRi")) << terminal().screen();
  terminal().press({"C-z"});
  ASSERT_TRUE(terminal().wait_for("Stopped")) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for(kShellPrompt)) << terminal().screen();
  terminal().type("fg");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for(">>>TurnRi", 2)) << terminal().screen();
  answer("ght();");
  ASSERT_TRUE(terminal().wait_for(kDegreeQuestion)) << terminal().screen();
  answer("0");
  ASSERT_TRUE(terminal().wait_for(">>>", 3)) << terminal().screen();
  // A job brought back by fg has left the rest of its command line: its
  // status is fg's.
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().press({"C-d"});
  ASSERT_TRUE(terminal().wait_for(kShellPrompt, 2)) << terminal().screen();
  terminal().type("echo \"console ended with status $?\"");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for(kEnded)) << terminal().screen();
}

}  // namespace
