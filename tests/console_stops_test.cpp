// Stopping from the keyboard in a real terminal (tmux, an interactive bash
// in the pane), against the built-in simulated brick and its telegram log:
// Ctrl-Z in a run stops the run's motors before the console is suspended,
// and Ctrl-C at ">>>" with a line partly typed only discards the line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "protocol/wire_constants.h"
#include "support/run_program.h"
#include "support/sim_log.h"
#include "support/tmux_terminal.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

using Telegram = std::function<bool(const LoggedTelegram&)>;

// Builds a matcher for one output port: the telegram must be logged as received, be 12 bytes long,
// name that port in byte 2 and have the motor-on bit clear in byte 4. Other bits of byte 4 don't
// matter. The port is captured by value because the matcher outlives this call.
Telegram coast(int port) {
  return [port](const LoggedTelegram& t) {
    return t.received && t.bytes.size() == 12 && t.bytes[1] == wire::kSetOutputState && t.bytes[2] == port &&
           (t.bytes[4] & wire::kMotorOn) == 0;
  };
}
// Takes any port, unlike coast(). The length is tested first, so the byte indexes stay in range.
bool starts_a_motor(const LoggedTelegram& t) {
  return t.received && t.bytes.size() == 12 && t.bytes[1] == wire::kSetOutputState && (t.bytes[4] & wire::kMotorOn);
}
bool reads_a_sensor(const LoggedTelegram& t) {
  return t.received && t.bytes.size() >= 2 && t.bytes[1] == wire::kGetInputValues;
}
// Looks at the sensor type in byte 3 and not at the port in byte 2, so a lamp going off on any
// input counts.
bool lamp_off(const LoggedTelegram& t) {
  return t.received && t.bytes.size() == 5 && t.bytes[1] == wire::kSetInputMode && t.bytes[3] == wire::kLightInactive;
}

// Empty rows are kept, so the row after an index is the one right below it on the screen.
std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  return rows;
}

// The console in a tmux pane on the built-in brick, which logs every telegram.
class StopsInTerminal : public testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs.
  void SetUp() override {
    dir_ = make_temp_dir();
    terminal_ = std::make_unique<TmuxTerminal>(std::map<std::string, std::string>{
        {"HOME", dir_}, {"XDG_STATE_HOME", dir_ + "/state"}, {"TARVIK_BRICKS", "sim"},
        {"TARVIK_SIM_LOG", dir_ + "/sim.log"}});
    ASSERT_TRUE(terminal_->started()) << terminal_->screen();
    // The echo follows a semicolon, so it runs whatever the exit status. The typed line shows a
    // literal "$?", so a wait for "status 130" can match only the echo's output.
    terminal().type("cd " + dir_ + " && " + tarvik_path() + "; echo \"console ended with status $?\"");
    terminal().press({"Enter"});
    // Roles: OUT_A left, OUT_B right, OUT_C other; IN_1 sonar, IN_2 light.
    for (const auto& [question, reply] : std::vector<std::pair<std::string, std::string>>{
             {"(3)Exit", "1"}, {"Do you want instructions?", "n"}, {"OUT_A:", "0 1 2 0 1 2 3"}}) {
      ASSERT_TRUE(terminal().wait_for(question)) << terminal().screen();
      answer(reply);
    }
    ASSERT_TRUE(terminal().wait_for("Press any key to continue . . .")) << terminal().screen();
    ASSERT_TRUE(terminal().wait_for_key_reading());
    // A single key without Enter, since this question takes any key.
    terminal().type("k");
    ASSERT_TRUE(terminal().wait_for(">>>")) << terminal().screen();
  }
  void TearDown() override {
    // The terminal goes first, as its shell and console work in the folder removed next.
    terminal_.reset();
    std::filesystem::remove_all(dir_);
  }

  TmuxTerminal& terminal() { return *terminal_; }

  // Waits for key reading before typing. A fatal failure in here returns from this helper only;
  // the caller goes on to its own next check.
  void answer(const std::string& line) {
    ASSERT_TRUE(terminal().wait_for_key_reading()) << terminal().screen();
    terminal().type(line);
    terminal().press({"Enter"});
  }

  std::vector<LoggedTelegram> log() const { return parse_sim_log(read_file(dir_ + "/sim.log")); }

  // Index of the first telegram from `from` on that keep() picks, or -1 once
  // 30 s have passed without one.
  long wait_for_telegram(const Telegram& keep, std::size_t from = 0) const {
    // Each round reads the log again and scans from the same start. The result is an index into
    // the whole log, not an offset from `from`.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto now = log();
      for (std::size_t i = from; i < now.size(); ++i)
        if (keep(now[i])) return static_cast<long>(i);
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }

  std::string dir_;

 private:
  std::unique_ptr<TmuxTerminal> terminal_;
};

// One run to interrupt: the dialogue that starts it, the telegram that shows it is under way, and
// those that must have arrived by the time it is suspended.
struct RunCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> questions;  // text to wait for, answer
  bool (*begins)(const LoggedTelegram&);
  std::vector<Telegram> end_telegrams;
};

// GoogleTest finds this by its name and uses it to print the parameter.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Matched against the screen, so the spelling must stay as the console prints it.
const char* kSpeed = "(Power Persent 1-100):";
const char* kDuration = "(In millisecond):";

// The runs are long, such as 30000 ms or 100 s, so that they are still going when the key arrives.
// Forward must stay first: the Ctrl-C test below takes element 0.
std::vector<RunCase> run_cases() {
  return {
      {"Forward", {{">>>", "Forward();"}, {kSpeed, "50"}, {kDuration, "30000"}}, starts_a_motor, {coast(0), coast(1)}},
      {"TurnLeft", {{">>>", "TurnLeft();"}, {"turn:", "3600"}}, starts_a_motor, {coast(1)}},
      {"SaveLight", {{">>>", "SaveLight();"}, {"(2)Ambient", "1"}, {"(Seconds):", "100"}}, reads_a_sensor, {lamp_off}},
  };
}

// WithParamInterface adds only the parameter, since the fixture already derives from
// testing::Test.
class CtrlZInARun : public StopsInTerminal, public testing::WithParamInterface<RunCase> {};

TEST_P(CtrlZInARun, StopsItsMotorsBeforeTheConsoleIsSuspendedAndSaysStoppedAfterFg) {
  const RunCase& c = GetParam();
  for (const auto& [question, reply] : c.questions) {
    ASSERT_TRUE(terminal().wait_for(question)) << terminal().screen();
    answer(reply);
  }
  const long begin = wait_for_telegram(c.begins);
  ASSERT_GE(begin, 0) << terminal().screen();
  terminal().press({"C-z"});
  // Bash's own job message, so the shell has the terminal back.
  ASSERT_TRUE(terminal().wait_for("[1]+  Stopped")) << terminal().screen();
  // Suspended now: the brick has had the run's end telegrams.
  const auto suspended = log();
  // Searched from the run's first telegram on, so a coast sent during set-up doesn't count. The
  // log was read once, without waiting, and the order of the end telegrams is left open.
  for (const Telegram& wanted : c.end_telegrams) {
    bool found = false;
    for (std::size_t i = static_cast<std::size_t>(begin); i < suspended.size() && !found; ++i) found = wanted(suspended[i]);
    EXPECT_TRUE(found) << "the run went on while the console was suspended";
  }

  terminal().type("fg");
  terminal().press({"Enter"});
  ASSERT_TRUE(terminal().wait_for("Stopped.")) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  const std::vector<std::string> rows = rows_of(terminal().screen());
  // Compares whole rows, so bash's "[1]+  Stopped" can't be taken for the console's "Stopped."
  std::size_t said = 0;
  while (said < rows.size() && rows[said] != "Stopped.") ++said;
  // Fails both when the text is not found and when no row follows it.
  ASSERT_LT(said + 1, rows.size()) << terminal().screen();
  EXPECT_EQ(rows[said + 1], ">>>") << terminal().screen();

  terminal().press({"C-d"});
  ASSERT_TRUE(terminal().wait_for("Tarvik is closing")) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for(kShellPrompt, 2)) << terminal().screen();
}

INSTANTIATE_TEST_SUITE_P(Runs, CtrlZInARun, testing::ValuesIn(run_cases()),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// Ctrl-C on a partly typed line: the line is gone, the motors get their
// stop, a fresh ">>>"; on an empty line Ctrl-C leaves with 130 as before.
TEST_F(StopsInTerminal, CtrlCOnAPartlyTypedLineDiscardsItAndStopsTheMotors) {
  ASSERT_TRUE(terminal().wait_for_key_reading());
  terminal().type("TurnRi");
  ASSERT_TRUE(terminal().wait_for(">>>TurnRi")) << terminal().screen();
  // Only telegrams after this point count as the answer to Ctrl-C.
  const std::size_t before = log().size();
  terminal().press({"C-c"});
  ASSERT_TRUE(terminal().wait_for(">>>TurnRi^C")) << terminal().screen();
  // The discarded line still shows the first prompt, hence the count of 2.
  ASSERT_TRUE(terminal().wait_for(">>>", 2)) << terminal().screen();
  for (int port = 0; port < 3; ++port) EXPECT_GE(wait_for_telegram(coast(port), before), 0) << port;

  // Had "TurnRi" stayed in the editor, this would be sent as "TurnRiGetStatus();" and no status
  // would appear.
  answer("GetStatus();");
  ASSERT_TRUE(terminal().wait_for("NXT Robot Status:")) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for(">>>", 3)) << terminal().screen();
  ASSERT_TRUE(terminal().wait_for_key_reading());
  // The line is empty this time, so the same key ends the console.
  terminal().press({"C-c"});
  ASSERT_TRUE(terminal().wait_for("console ended with status 130")) << terminal().screen();
  EXPECT_EQ(read_file(dir_ + "/state/tarvik/history").find("TurnRi"), std::string::npos);
}

// In a run the terminal itself echoes "^C": "Stopped." goes below it.
TEST_F(StopsInTerminal, StoppedStartsOnTheLineAfterTheTerminalsCaretC) {
  const RunCase forward = run_cases()[0];
  for (const auto& [question, reply] : forward.questions) {
    ASSERT_TRUE(terminal().wait_for(question)) << terminal().screen();
    answer(reply);
  }
  // Without this wait Ctrl-C could arrive before the run has begun.
  ASSERT_GE(wait_for_telegram(starts_a_motor), 0) << terminal().screen();
  terminal().press({"C-c"});
  ASSERT_TRUE(terminal().wait_for("Stopped.")) << terminal().screen();
  const std::vector<std::string> rows = rows_of(terminal().screen());
  std::size_t said = 0;
  while (said < rows.size() && rows[said] != "Stopped.") ++said;
  // The row above is read next, so index 0 must be ruled out too.
  ASSERT_TRUE(said > 0 && said < rows.size()) << terminal().screen();
  EXPECT_TRUE(rows[said - 1].ends_with("^C")) << terminal().screen();
}

}  // namespace
