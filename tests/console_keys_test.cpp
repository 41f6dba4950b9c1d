// The line editor on a pseudo-terminal, against hostile keys: the extended
// command keys that once crashed it, random key sequences (Esc and Meta
// combinations included), and a crash signal, which must still leave the
// terminal as it was (line mode, echo, the terminal's own colours).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>

#include "support/pty_console.h"
#include "support/run_program.h"

using namespace testing_support;

namespace {

// A console on the built-in brick, with a home of its own (its history).
class KeysFixture {
 public:
  KeysFixture() : home_(make_temp_dir()) {}
  ~KeysFixture() { std::filesystem::remove_all(home_); }
  bool start(PtyConsole& console) const {
    return console.start({{"TARVIK_BRICKS", "sim"}, {"HOME", home_}, {"XDG_STATE_HOME", home_ + "/state"}}, home_);
  }

 private:
  std::string home_;
};

bool crashed(int status, const std::string& out) {
  if (WIFSIGNALED(status)) {
    const int s = WTERMSIG(status);
    if (s == SIGSEGV || s == SIGBUS || s == SIGABRT || s == SIGFPE || s == SIGILL) return true;
  }
  return out.find("Sanitizer") != std::string::npos || out.find("runtime error:") != std::string::npos;
}

// The colours the console set are reset after the last time they were set.
bool colours_reset(const std::string& out) {
  const std::size_t set = out.rfind("\033[92m");
  return set == std::string::npos || out.find("\033[0m", set) != std::string::npos;
}

// Esc x, Esc X and the Meta-x bytes once ran libedit's extended command,
// which crashed on a quote.
constexpr const char* kExtendedCommandKeys[] = {"\033x'", "\033X'", "\xd8'", "\xf8'"};

TEST(ExtendedCommandKeys, AtTheMenuAreHarmless) {
  for (const char* keys : {"\033x'", "\xd8'"}) {
    KeysFixture files;
    PtyConsole console;
    ASSERT_TRUE(files.start(console));
    ASSERT_TRUE(console.read_until("(3)Exit")) << console.out();
    ASSERT_TRUE(console.becomes_single_key_mode());
    console.type(std::string(keys) + "\r");
    ASSERT_TRUE(console.read_until("Invaild Connection Type!")) << console.out();
    const int status = console.wait_status();
    ASSERT_TRUE(WIFEXITED(status)) << status << console.out();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(console.line_mode_with_echo());
    EXPECT_TRUE(colours_reset(console.out()));
  }
}

TEST(ExtendedCommandKeys, AtThePromptAreHarmless) {
  KeysFixture files;
  PtyConsole console;
  ASSERT_TRUE(files.start(console));
  ASSERT_TRUE(console.reach_the_prompt()) << console.out();
  for (const char* keys : kExtendedCommandKeys) {
    ASSERT_TRUE(console.becomes_single_key_mode());
    console.type(std::string(keys) + "\r");
    ASSERT_TRUE(console.read_until("Unknown Command: ")) << console.out();
    ASSERT_TRUE(console.read_until(">>>")) << console.out();
  }
  ASSERT_TRUE(console.becomes_single_key_mode());
  console.type("\x04");
  const int status = console.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status << console.out();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(console.line_mode_with_echo());
  EXPECT_TRUE(colours_reset(console.out()));
}

// A crash while the editor holds the terminal in its own mode.
class CrashSignal : public testing::TestWithParam<int> {};

TEST_P(CrashSignal, PutsTheTerminalBackAndDiesByIt) {
  KeysFixture files;
  PtyConsole console;
  ASSERT_TRUE(files.start(console));
  ASSERT_TRUE(console.reach_the_prompt()) << console.out();
  ASSERT_TRUE(console.becomes_single_key_mode());
  console.signal(GetParam());
  const int status = console.wait_status();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's handler, which ours hands the signal on to, reports and exits.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#else
  ASSERT_TRUE(WIFSIGNALED(status)) << status << console.out();
  EXPECT_EQ(WTERMSIG(status), GetParam());
#endif
  EXPECT_TRUE(console.line_mode_with_echo());
  EXPECT_TRUE(colours_reset(console.out())) << testing::PrintToString(console.out());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignal, testing::Values(SIGSEGV, SIGBUS, SIGABRT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Keys a user may press; not those that end the program or stop the
// terminal's output (Ctrl-C, Ctrl-D, Ctrl-Z, Ctrl-\, Ctrl-S, Ctrl-Q).
std::string random_key(std::mt19937& random, bool with_enter) {
  static const char* kSpecial[] = {"\033x", "\033X", "\033",  "\033[A", "\033[B", "\033[C", "\033[D", "\033[3~",
                                   "\033[H", "\033O", "\033[", "\t",    "\x7f",   "\x12",   "\x16",   "\x18",
                                   "\x14",   "\x19", "\x0b",   "\x15",   "\x17",   "\x01",   "\x05",   "\x0c",
                                   "\x00",   "'",    "\"",     "\\",     "\033\033", "\x18\x18", "\033\x12"};
  std::uniform_int_distribution<int> kind(0, 9);
  switch (kind(random)) {
    case 0:
    case 1:
    case 2: return std::string(1, static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7e)(random)));
    case 3: return std::string(1, static_cast<char>(std::uniform_int_distribution<int>(0x80, 0xff)(random)));
    case 4: return "\033" + std::string(1, static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7e)(random)));
    case 5: {
      if (with_enter) return "\r";
      [[fallthrough]];
    }
    default: {
      const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, std::size(kSpecial) - 1)(random);
      return pick == 24 ? std::string(1, '\0') : std::string(kSpecial[pick]);
    }
  }
}

struct SoakOutcome {
  bool crashed = false;
  bool restored = false;
  std::string seen;  // how it ended and what it showed last, for a failure
};

// One run: random keys at the menu (even seeds) or at ">>>" (odd ones),
// then SIGTERM if it still runs.
SoakOutcome soak_run(unsigned seed) {
  std::mt19937 random(seed);
  KeysFixture files;
  PtyConsole console;
  SoakOutcome outcome;
  if (!files.start(console)) return outcome;
  const bool at_prompt = seed % 2 == 1;
  if (at_prompt ? !console.reach_the_prompt() : !console.read_until("(3)Exit")) return outcome;
  console.becomes_single_key_mode();
  for (int key = 0; key < 150; ++key) {
    console.type(random_key(random, at_prompt));
    if (key % 8 == 7) console.read_during(std::chrono::milliseconds(3));
  }
  if (!at_prompt) console.type("\r");
  console.read_during(std::chrono::milliseconds(50));
  console.signal(SIGTERM);
  const int status = console.wait_status();
  outcome.crashed = status == -1 || crashed(status, console.out());
  outcome.restored = console.line_mode_with_echo() && colours_reset(console.out());
  const std::string& out = console.out();
  outcome.seen = (status == -1 ? std::string("still running 10 s after SIGTERM") : "status " + std::to_string(status)) +
                 ", last output: " + testing::PrintToString(out.substr(out.size() > 800 ? out.size() - 800 : 0));
  return outcome;
}

// TARVIK_SOAK_RUNS sets how many runs (a longer soak by hand).
TEST(ConsoleSoak, RandomKeysOnAPseudoTerminalNeitherCrashNorLeaveTheTerminalChanged) {
  const char* asked = std::getenv("TARVIK_SOAK_RUNS");
  const int runs = asked ? std::atoi(asked) : 24;
  int crashes = 0, restored = 0;
  for (int run = 0; run < runs; ++run) {
    const SoakOutcome outcome = soak_run(static_cast<unsigned>(run));
    crashes += outcome.crashed;
    restored += outcome.restored;
    EXPECT_FALSE(outcome.crashed) << "seed " << run << ": " << outcome.seen;
    EXPECT_TRUE(outcome.restored) << "seed " << run << ": " << outcome.seen;
  }
  std::printf("soak: %d runs, %d crashes, terminal restored %d times\n", runs, crashes, restored);
}

}  // namespace
