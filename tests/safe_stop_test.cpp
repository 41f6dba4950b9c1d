// Stopping safely, end to end: build/tarvik in a pseudo-terminal against the
// simulated brick (in the program, and tarvik-sim on a pseudo-terminal of its
// own). A signal during a run ends it with the telegrams its end would send;
// a signal at ">>>" stops all three motors and leaves. Checked against the
// brick's telegram log.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "protocol/wire_constants.h"
#include "support/pty_console.h"
#include "support/run_program.h"
#include "support/sim_log.h"
#include "support/sim_process.h"

using namespace testing_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

bool is_coast(const LoggedTelegram& t, int port) {
  return t.received && t.bytes.size() == 12 && t.bytes[1] == wire::kSetOutputState && t.bytes[2] == port &&
         (t.bytes[4] & wire::kMotorOn) == 0;
}
bool starts_a_motor(const LoggedTelegram& t) {
  return t.received && t.bytes.size() == 12 && t.bytes[1] == wire::kSetOutputState && (t.bytes[4] & wire::kMotorOn);
}
bool reads_a_sensor(const LoggedTelegram& t) { return t.received && t.bytes.size() >= 2 && t.bytes[1] == wire::kGetInputValues; }
bool lamp_off(const LoggedTelegram& t) {
  return t.received && t.bytes.size() == 5 && t.bytes[1] == wire::kSetInputMode && t.bytes[3] == wire::kLightInactive;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One run cut short by Ctrl-C: the command, its answers (the last one starts
// the run), what marks the run's start in the brick's log, and the
// telegrams its end must send (each found after the start).
struct RunCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> questions;  // text to wait for, answer
  bool (*begins)(const LoggedTelegram&);
  std::vector<std::function<bool(const LoggedTelegram&)>> end_telegrams;
};

// Roles of the set-up: OUT_A other, OUT_B left, OUT_C right; IN_1 sonar,
// IN_2 light, IN_3 sound, IN_4 touch.
const char* kSpeed = "(Power Persent 1-100): ";
const char* kDuration = "(In millisecond): ";
const char* kSeconds = "(Seconds): ";

std::vector<RunCase> run_cases() {
  auto coast = [](int port) { return [port](const LoggedTelegram& t) { return is_coast(t, port); }; };
  return {
      {"Forward", {{"", "Forward();"}, {kSpeed, "50"}, {kDuration, "30000"}}, starts_a_motor, {coast(1), coast(2)}},
      {"TurnLeft", {{"", "TurnLeft();"}, {"turn: ", "3600"}}, starts_a_motor, {coast(2)}},
      {"OtherMotor", {{"", "OtherMotor();"}, {kSpeed, "40"}, {kDuration, "30000"}}, starts_a_motor, {coast(0)}},
      {"GetLight", {{"", "GetLight();"}, {"(2)Ambient", "1"}, {kSeconds, "100"}}, reads_a_sensor, {lamp_off}},
      {"SaveLight", {{"", "SaveLight();"}, {"(2)Ambient", "1"}, {kSeconds, "100"}}, reads_a_sensor, {lamp_off}},
  };
}

// A folder with the brick's log (and the light log) for one run of the console.
class StopFixture {
 public:
  StopFixture() : dir_(make_temp_dir()) {}
  ~StopFixture() { std::filesystem::remove_all(dir_); }
  std::string log_path() const { return dir_ + "/sim.log"; }
  std::vector<LoggedTelegram> log() const { return parse_sim_log(read_file(log_path())); }
  const std::string& dir() const { return dir_; }

  // The console on the in-process simulated brick, logging here, at ">>>".
  bool start_at_prompt(PtyConsole& console) const {
    return console.start({{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", log_path()}}, dir_) && console.reach_the_prompt();
  }

  // The log once it holds at least n telegrams (a brick in another process
  // writes it a little later), or as it is after 10 s.
  std::vector<LoggedTelegram> log_of_at_least(std::size_t n) const {
    const auto deadline = Clock::now() + 10s;
    auto now = log();
    while (now.size() < n && Clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
      now = log();
    }
    return now;
  }

  // Waits until a telegram that keep() picks is in the brick's log.
  bool wait_for_telegram(bool (*keep)(const LoggedTelegram&)) const {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      for (const auto& t : log())
        if (keep(t)) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

 private:
  std::string dir_;
};

// Types each answer once its question shows; returns when the last answer
// was typed.
Clock::time_point answer(PtyConsole& console, const RunCase& c) {
  Clock::time_point typed{};
  for (const auto& [text, reply] : c.questions) {
    EXPECT_TRUE(console.read_until(text)) << console.out();
    typed = Clock::now();
    console.type(std::string(reply) + "\n");
  }
  return typed;
}

// The whole story for one run: set-up, the run, Ctrl-C after about a second,
// "Stopped." and ">>>", the end telegrams within 100 ms of the signal, then
// "GetStatus();" still answers, then Ctrl-C at ">>>": all three motors
// stopped, status 130, the terminal in line mode again.
void interrupt_run(const RunCase& c, const std::map<std::string, std::string>& env, const StopFixture& files) {
  PtyConsole console;
  ASSERT_TRUE(console.start(env, files.dir()) && console.reach_the_prompt()) << console.out();
  const Clock::time_point typed = answer(console, c);
  ASSERT_TRUE(files.wait_for_telegram(c.begins)) << console.out();
  std::this_thread::sleep_for(1000ms);
  const auto signalled = Clock::now();
  console.signal(SIGINT);
  ASSERT_TRUE(console.read_until("Stopped.\r\n>>>")) << console.out();

  console.type("GetStatus();\n");
  ASSERT_TRUE(console.read_until("Available Flash: ")) << console.out();
  ASSERT_TRUE(console.read_until(">>>")) << console.out();
  // Read once "GetStatus();" answered: a brick in another process has
  // logged the stops by then. On the brick's clock the run began at its
  // first telegram; the latest the signal can have come is as long after
  // that as it came after the answer that started the run.
  const auto log = files.log();
  std::size_t begin = 0;
  while (begin < log.size() && !c.begins(log[begin])) ++begin;
  ASSERT_LT(begin, log.size());
  const double latest_signal = log[begin].t_ms + ms_between(typed, signalled);
  for (const auto& wanted : c.end_telegrams) {
    std::size_t at = begin;
    while (at < log.size() && !wanted(log[at])) ++at;
    ASSERT_LT(at, log.size()) << "no end telegram";
    EXPECT_LE(log[at].t_ms, latest_signal + 100.0) << "the run went on after the signal";
    EXPECT_GE(log[at].t_ms, log[begin].t_ms + 900.0) << "the run ended before the signal";
  }

  const std::size_t before_leaving = log.size();
  console.signal(SIGINT);
  const int status = console.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(console.line_mode_with_echo());
  const auto after = files.log_of_at_least(before_leaving + 3);
  ASSERT_EQ(after.size(), before_leaving + 3);
  for (int port = 0; port < 3; ++port) EXPECT_TRUE(is_coast(after[before_leaving + port], port)) << port;
}

class CtrlCInARun : public testing::TestWithParam<RunCase> {};

TEST_P(CtrlCInARun, EndsItWithItsStopTelegramsAndTheConsoleGoesOn) {
  StopFixture files;
  interrupt_run(GetParam(), {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", files.log_path()}}, files);
  if (std::string(GetParam().name) == "SaveLight") {
    // About one reading a second, each of them whole.
    const std::string text = read_file(files.dir() + "/light.log");
    EXPECT_TRUE(text.starts_with("\nNew Data:\nSecond: 1 Data: ")) << text;
    EXPECT_TRUE(text.ends_with("\n")) << text;
    EXPECT_EQ(text.find("Second: 4"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, CtrlCInARun, testing::ValuesIn(run_cases()),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(CtrlCInARun, OnABrickBehindAPseudoTerminal) {
  StopFixture files;
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--log", files.log_path()}));
  interrupt_run(run_cases()[0], {{"TARVIK_BRICKS", "serial:" + sim.first_line()}}, files);
}

// SIGTERM during a drive: the drive's stops and then all three, and the
// program ends by the signal with the colours put back.
TEST(EndingSignal, DuringADriveStopsTheMotorsAndEndsByTheSignal) {
  StopFixture files;
  PtyConsole console;
  ASSERT_TRUE(files.start_at_prompt(console)) << console.out();
  answer(console, run_cases()[0]);
  ASSERT_TRUE(files.wait_for_telegram(starts_a_motor));
  console.signal(SIGTERM);
  const int status = console.wait_status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(console.out().ends_with("\033[0m")) << console.out();
  const auto log = files.log();
  ASSERT_GE(log.size(), 5u);
  // The drive's own two stops, then the three of the way out.
  EXPECT_TRUE(is_coast(log[log.size() - 5], 1));
  EXPECT_TRUE(is_coast(log[log.size() - 4], 2));
  for (int port = 0; port < 3; ++port) EXPECT_TRUE(is_coast(log[log.size() - 3 + port], port)) << port;
}

// At ">>>", each ending signal stops all three motors; SIGINT ends with 130,
// the others by the signal itself.
TEST(EndingSignal, AtThePromptStopsAllThreeMotors) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    StopFixture files;
    PtyConsole console;
    ASSERT_TRUE(files.start_at_prompt(console)) << console.out();
    const std::size_t before = files.log().size();
    console.signal(signal_number);
    const int status = console.wait_status();
    if (signal_number == SIGINT) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 130);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << signal_number << " " << status;
      EXPECT_EQ(WTERMSIG(status), signal_number);
    }
    EXPECT_TRUE(console.line_mode_with_echo()) << signal_number;
    const auto log = files.log();
    ASSERT_EQ(log.size(), before + 3) << signal_number;
    for (int port = 0; port < 3; ++port) EXPECT_TRUE(is_coast(log[before + port], port)) << signal_number;
  }
}

// Signals that keep coming while the console ends on its own (here after an
// invalid choice at the menu), also once its records are torn down: it ends
// by its own exit or by the signal, never by a crash or a broken pipe.
TEST(EndingSignal, ThatKeepComingAsTheConsoleEndsNeitherCrashItNorBreakItsPipe) {
  for (int run = 0; run < 40; ++run) {
    StopFixture files;
    PtyConsole console;
    ASSERT_TRUE(console.start({{"TARVIK_BRICKS", "sim"}}, files.dir()));
    ASSERT_TRUE(console.read_until("(3)Exit")) << console.out();
    console.type("x\n");
    ASSERT_TRUE(console.read_until("Invaild Connection Type!")) << console.out();
    const int status = console.wait_status(SIGTERM);
    const bool own_end = (WIFEXITED(status) && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_TRUE(own_end) << "run " << run << ", status " << status << ": " << console.out();
    ASSERT_EQ(console.out().find("Sanitizer"), std::string::npos) << "run " << run << ": " << console.out();
  }
}

// A script started the console on its terminal, so both are one process
// group: a SIGTERM sent to the console while it reads a line ends the
// console alone, and the script goes on.
TEST(EndingSignal, SentToTheConsoleReachesNoOtherProcessOfItsGroup) {
  StopFixture files;
  PtyConsole console;
  ASSERT_TRUE(console.start({{"TARVIK_BRICKS", "sim"}}, files.dir(),
                            {"/bin/sh", "-c", "\"$0\"; echo \"the console ended with $?\""}));
  ASSERT_TRUE(console.read_until("(3)Exit")) << console.out();
  ASSERT_TRUE(console.becomes_single_key_mode());  // the line editor reads the choice
  const pid_t tarvik = first_child_of(console.pid());
  ASSERT_GT(tarvik, 0);
  ASSERT_EQ(::getpgid(tarvik), ::getpgid(console.pid()));
  ::kill(tarvik, SIGTERM);
  EXPECT_TRUE(console.read_until("the console ended with 143")) << console.out();
  const int status = console.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << "the script was ended too: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(console.line_mode_with_echo());
}

// A question is a wait for the user too: Ctrl-C there leaves the same way.
TEST(EndingSignal, CtrlCAtAQuestionLeavesWith130) {
  StopFixture files;
  PtyConsole console;
  ASSERT_TRUE(files.start_at_prompt(console)) << console.out();
  console.type("Forward();\n");
  ASSERT_TRUE(console.read_until(kSpeed));
  const std::size_t before = files.log().size();
  console.signal(SIGINT);
  const int status = console.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(files.log().size(), before + 3);
}

}  // namespace
