// The pieces behind the console's terminal aids: the history file, Tab
// completion, the did-you-mean hint and the visible echo of control bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <histedit.h>
#include <sys/stat.h>

#include "console/command_completion.h"
#include "console/command_history.h"
#include "console/history_file.h"
#include "interpreter/unknown_command.h"
#include "protocol/visible_text.h"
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

// Every byte a line can hold comes back from the file as libedit wrote it
// (blanks, backslashes, control and high bytes are written escaped).
TEST(CommandHistoryFile, ReadsBackEveryLineAsTyped) {
  const std::string folder = make_temp_dir();
  const std::string path = folder + "/history";
  std::vector<std::string> typed = {"Forward(); with\tblanks", "back\\slash \\040", "\x01\x1b[A\x7f",
                                    "\xc3\xa9t\xe9", "\x9b\xff\x80"};
  {
    CommandHistory history(path);
    for (const std::string& line : typed) ASSERT_TRUE(history.add(line));
  }
  std::vector<std::string> entries;
  std::string why;
  ASSERT_TRUE(parse_history_file(read_file(path), entries, why)) << why;
  EXPECT_EQ(entries, typed);

  CommandHistory again(path);
  EXPECT_EQ(again.refusal(), "");
  HistEvent event;
  History* loaded = static_cast<History*>(again.handle());
  std::vector<std::string> recalled;
  for (int got = history(loaded, &event, H_LAST); got >= 0; got = history(loaded, &event, H_PREV))
    recalled.emplace_back(event.str);
  EXPECT_EQ(recalled, typed);
  std::filesystem::remove_all(folder);
}

// A file that is no history is refused with its line, never taken in part.
TEST(CommandHistoryFile, ParsingRefusesWhatLibeditNeverWrites) {
  const std::pair<std::string, const char*> cases[] = {
      {"Cls();\nHelp\\q\n", "is not a command history (line 2)"},
      {"Cls();\\", "is not a command history (line 1)"},
      {std::string("a\0b\n", 4), "is not a command history (it holds zero bytes)"},
      {std::string(kHistoryFileMostLines + 1, '\n'), "has more than 4000 lines"},
  };
  for (const auto& [bytes, reason] : cases) {
    std::vector<std::string> entries;
    std::string why;
    EXPECT_FALSE(parse_history_file(bytes, entries, why)) << bytes;
    EXPECT_EQ(why, reason);
    EXPECT_TRUE(entries.empty());
  }
  std::vector<std::string> entries;
  std::string why;
  ASSERT_TRUE(parse_history_file("_HiStOrY_V2_\nCls();\nGet\\^A\\M-x\\M^A", entries, why)) << why;
  EXPECT_EQ(entries, (std::vector<std::string>{"Cls();", "Get\x01\xf8\x81"}));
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

TEST(VisibleText, ControlBytesAreShownNotSent) {
  EXPECT_EQ(wire::visible_text("Fo\033[Dx"), "Fo^[[Dx");
  EXPECT_EQ(wire::visible_text(std::string("a\0b", 3)), "a^@b");
  EXPECT_EQ(wire::visible_text("\x01\x1f\x7f\t\r"), "^A^_^?^I^M");
  EXPECT_EQ(wire::visible_text("Forward(); \xc3\xa4~ \xe2\x82\xac \xf0\x9f\x98\x80"),
            "Forward(); \xc3\xa4~ \xe2\x82\xac \xf0\x9f\x98\x80");  // printable and UTF-8 kept
  // C1 controls (CSI alone, or as UTF-8) and bytes that are no UTF-8.
  EXPECT_EQ(wire::visible_text("a\x9b" "31m"), "a\\x9B31m");
  EXPECT_EQ(wire::visible_text("a\xc2\x9b" "31m"), "a\\xC2\\x9B31m");
  EXPECT_EQ(wire::visible_text("\xc3"), "\\xC3");                 // cut short
  EXPECT_EQ(wire::visible_text("\xc0\xaf\xed\xa0\x80"), "\\xC0\\xAF\\xED\\xA0\\x80");  // overlong, surrogate
}

}  // namespace
