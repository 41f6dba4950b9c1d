// Hostile history files, end to end on a pseudo-terminal: whatever stands at
// the history's path (a link to /dev/zero, a FIFO, a huge file, one that is
// no history, one the user cannot read), the menu comes at once, standard
// error says so once, and the thing is left exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pty_console.h"
#include "support/run_program.h"

using namespace testing_support;

namespace {

struct HostileHistory {
  const char* name;
  void (*make)(const std::string& path);
  bool as_nobody;  // root reads every file
};

void PrintTo(const HostileHistory& c, std::ostream* os) { *os << c.name; }

const HostileHistory kHostile[] = {
    {"link_to_dev_zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, false},
    {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, false},
    {"too_large", [](const std::string& p) { std::ofstream(p) << std::string(3 << 20, 'x') << "\n"; }, false},
    {"too_many_lines",
     [](const std::string& p) {
       std::ofstream out(p);
       for (int i = 0; i < 5000; ++i) out << "Cls();\n";
     },
     false},
    {"not_a_history", [](const std::string& p) { std::ofstream(p) << "Forward();\nbinary\\q\n"; }, false},
    {"unreadable",
     [](const std::string& p) {
       std::ofstream out(p);
       for (int i = 0; i < 5000; ++i) out << "Line" << i << "\n";
       out.close();
       ::chmod(p.c_str(), 0200);  // root's, write only: nobody cannot read it (and could replace it)
     },
     true},
};

struct Snapshot {
  mode_t mode = 0;
  off_t size = 0;
  std::string target;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const std::string& path) {
  struct stat facts {};
  Snapshot shot;
  if (::lstat(path.c_str(), &facts) != 0) return shot;
  shot.mode = facts.st_mode;
  shot.size = facts.st_size;
  if (S_ISLNK(facts.st_mode)) shot.target = std::filesystem::read_symlink(path);
  else if (S_ISREG(facts.st_mode)) shot.target = read_file(path);
  return shot;
}

class HostileHistoryFile : public testing::TestWithParam<HostileHistory> {};

TEST_P(HostileHistoryFile, IsSaidOnceAndLeftAsItWas) {
  const HostileHistory& c = GetParam();
  const std::string home = make_temp_dir();
  const std::string folder = home + "/state/tarvik";
  std::filesystem::create_directories(folder);
  ::chmod(home.c_str(), 0755);
  ::chmod((home + "/state").c_str(), 0755);
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The folder is the user's, so an old console could have put a new file there.
  if (c.as_nobody) {
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  const std::string path = folder + "/history";
  c.make(path);
  const Snapshot before = snapshot(path);

  PtyConsole console;
  std::vector<std::string> prefix;
  if (c.as_nobody) prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  ASSERT_TRUE(console.start({{"TARVIK_BRICKS", "sim"}, {"HOME", home}, {"XDG_STATE_HOME", home + "/state"}}, home,
                            prefix));
  ASSERT_TRUE(console.reach_the_prompt()) << console.out();
  // Two lines for the history, each answered before its next prompt.
  for (const auto& [line, answer] : {std::pair{"GetStatus();\r", "Available Flash: "}, {"Nothing\r", "Unknown Command: "}}) {
    ASSERT_TRUE(console.becomes_single_key_mode());
    console.type(line);
    ASSERT_TRUE(console.read_until(answer)) << console.out();
    ASSERT_TRUE(console.read_until(">>>")) << console.out();
  }
  ASSERT_TRUE(console.becomes_single_key_mode());
  console.type("\x04");
  const int status = console.wait_status();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << console.out();

  const std::string said = "tarvik: cannot read the command history " + path + " (";
  std::size_t times = 0;
  for (std::size_t at = console.out().find(said); at != std::string::npos; at = console.out().find(said, at + 1))
    ++times;
  EXPECT_EQ(times, 1u) << console.out();
  EXPECT_NE(console.out().find("it is left as it is and this run's lines are not kept"), std::string::npos);
  EXPECT_TRUE(snapshot(path) == before) << "the history was replaced";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "history" || name == "sim") << "left beside it: " << name;  // sim: the built-in brick's flash
  }
  std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileHistoryFile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileHistory>& info) { return std::string(info.param.name); });

}  // namespace
