// The pieces behind the console's terminal aids: the history file, Tab
// completion, the did-you-mean hint and the visible echo of control bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "console/command_completion.h"
#include "console/command_history.h"
#include "interpreter/unknown_command.h"
#include "support/run_program.h"

using namespace testing_support;

namespace {

std::vector<std::string> kept_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream text(read_file(path));
  std::string line;
  std::getline(text, line);  // libedit's header
  while (std::getline(text, line)) lines.push_back(line);
  return lines;
}

TEST(CommandHistoryFile, KeepsTheLast1000LinesOwnerOnlyWithoutBlankLines) {
  const std::string folder = make_temp_dir();
  const std::string path = folder + "/state/tarvik/history";
  const mode_t old_mask = ::umask(0);  // a careless umask must not open it to others
  {
    CommandHistory history(path);
    for (int i = 0; i < kHistoryLines + 5; ++i) {
      ASSERT_TRUE(history.add("Line" + std::to_string(i)));
      ASSERT_TRUE(history.add(i % 2 ? "" : " \t "));
    }
    ASSERT_TRUE(history.add("Forward(); with blanks"));
  }
  ::umask(old_mask);
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  struct stat state {};
  ASSERT_EQ(::stat((folder + "/state/tarvik").c_str(), &state), 0);
  EXPECT_EQ(state.st_mode & 0777, 0700u);

  // A second run loads it and still keeps at most 1000.
  { CommandHistory again(path); ASSERT_TRUE(again.add("Cls();")); }
  const std::vector<std::string> lines = kept_lines(path);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kHistoryLines));
  EXPECT_EQ(lines.front(), "Line7");
  EXPECT_EQ(lines[lines.size() - 2], "Forward();\\040with\\040blanks");
  EXPECT_EQ(lines.back(), "Cls();");
  for (const std::string& line : lines)
    EXPECT_TRUE(line.starts_with("Line") || line.starts_with("Forward();") || line == "Cls();") << line;
  // Nothing left behind from the writes.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/state/tarvik"), {}), 1);
  std::filesystem::remove_all(folder);
}

// A history that cannot be written says so; the console then goes on without it.
TEST(CommandHistoryFile, AnUnwritableFolderFailsTheAdd) {
  CommandHistory history("/dev/null/tarvik/history");
  EXPECT_FALSE(history.add("Cls();"));
  CommandHistory in_memory("");
  EXPECT_TRUE(in_memory.add("Cls();"));
}

TEST(CommandHistoryFile, PathFollowsXdgStateHome) {
  const char* old_state = std::getenv("XDG_STATE_HOME");
  const std::string saved_state = old_state ? old_state : "";
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/someone", 1);
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/state", "/tmp/state/tarvik/history"},
      {"", "/home/someone/.local/state/tarvik/history"},
      {"relative/state", "/home/someone/.local/state/tarvik/history"},  // only an absolute path counts
  };
  for (const auto& [state, expected] : cases) {
    ::setenv("XDG_STATE_HOME", state, 1);
    EXPECT_EQ(history_file_path(), expected) << state;
  }
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(history_file_path(), "/home/someone/.local/state/tarvik/history");
  if (old_state) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(CommandCompletion, CompletesAsFarAsTheCommandsAgree) {
  struct Case {
    const char* typed;
    const char* text;
    std::size_t choices;
  };
  const Case cases[] = {
      {"TurnL", "TurnLeft();", 0},
      {"turnr", "TurnRight();", 0},   // letter case aside when nothing else fits
      {"Turn", "Turn", 2},            // TurnLeft(); TurnRight();
      {"Get", "Get", 5},
      {"GetS", "GetS", 3},            // GetStatus(); GetSound(); GetSonar();
      {"GetSo", "GetSo", 2},
      {"getso", "GetSo", 2},
      {"E", "Exit();", 0},
      {"Exit();", "Exit();", 0},
      {"Kill", "Kill", 0},            // in the help list, not a command
      {"", "", 16},
  };
  for (const Case& one : cases) {
    const Completion completion = complete_command(one.typed);
    EXPECT_EQ(completion.text, one.text) << one.typed;
    EXPECT_EQ(completion.choices.size(), one.choices) << one.typed;
  }
}

TEST(UnknownCommand, CommandMeantIsCloseByCaseParenthesesOrTwoTypingErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"forward();", "Forward();"}, {"Forward()", "Forward();"}, {"Exit", "Exit();"}, {"help", "Help();"},
      {"  GetStatus(); ", "GetStatus();"}, {"GetLigt();", "GetLight();"}, {"Froward();", "Forward();"},
      {"TurnLefft();", "TurnLeft();"}, {"RECONN", "ReConn();"}, {"ConClose();", "ConnClose();"},
      {"GetLite();", nullptr},  // three typing errors
      {"Kill();", nullptr},    {"SelfDestruct();", nullptr}, {"x", nullptr}, {"();", nullptr}, {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto& [line, meant] : cases) {
    const char* found = command_meant(line);
    if (!meant) {
      EXPECT_EQ(found, nullptr) << line << " -> " << found;
    } else {
      ASSERT_NE(found, nullptr) << line;
      EXPECT_STREQ(found, meant) << line;
    }
  }
  EXPECT_EQ(command_meant(std::string(100000, 'a')), nullptr);  // long lines cost nothing
}

TEST(UnknownCommand, ControlBytesBecomeCaretPairs) {
  EXPECT_EQ(visible_control_bytes("Fo\033[Dx"), "Fo^[[Dx");
  EXPECT_EQ(visible_control_bytes(std::string("a\0b", 3)), "a^@b");
  EXPECT_EQ(visible_control_bytes("\x01\x1f\x7f\t\r"), "^A^_^?^I^M");
  EXPECT_EQ(visible_control_bytes("Forward(); \xc3\xa4~"), "Forward(); \xc3\xa4~");  // printable and UTF-8 kept
}

}  // namespace
