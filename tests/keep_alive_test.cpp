// The console keeps the brick awake with the connection's keep-alive: a
// KEEPALIVE without reply whenever none went out for TARVIK_KEEPALIVE_S
// seconds, at the prompt and between the exchanges of a long command alike,
// since the brick's sleep timer restarts at a KEEPALIVE and at nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "protocol/wire_constants.h"
#include "support/pty_console.h"
#include "support/run_program.h"
#include "support/sim_log.h"

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

bool is_keep_alive(const LoggedTelegram& t) {
  return t.received && t.bytes.size() == 2 && t.bytes[0] == wire::kDirectNoReply && t.bytes[1] == wire::kKeepAlive;
}

std::vector<double> keep_alive_times(const std::vector<LoggedTelegram>& log) {
  std::vector<double> times;
  for (const auto& t : log)
    if (is_keep_alive(t)) times.push_back(t.t_ms);
  return times;
}

// Never more often than the interval, counted from the open (the log's first
// telegram) and from each keep-alive before.
void expect_one_an_interval_at_most(const std::vector<LoggedTelegram>& log, double interval_ms) {
  ASSERT_FALSE(log.empty());
  double last = log.front().t_ms;
  for (double t : keep_alive_times(log)) {
    EXPECT_GE(t - last, interval_ms - 10) << "a keep-alive at " << t << " ms";
    last = t;
  }
}

TEST(KeepAlive, TheIdlePromptSendsOneEachInterval) {
  const std::string dir = make_temp_dir();
  const std::string log_path = dir + "/sim.log";
  PtyConsole console;
  ASSERT_TRUE(console.start({{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", log_path}, {"TARVIK_KEEPALIVE_S", "1"}}, dir));
  ASSERT_TRUE(console.reach_the_prompt()) << console.out();
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (keep_alive_times(parse_sim_log(read_file(log_path))).size() < 3 && std::chrono::steady_clock::now() < until)
    console.read_during(100ms);
  console.type("Exit();\n");
  ASSERT_TRUE(console.read_until("Unload everything."));
  console.wait_status();

  const auto log = parse_sim_log(read_file(log_path));
  std::filesystem::remove_all(dir);
  EXPECT_GE(keep_alive_times(log).size(), 3u) << "no keep-alive while idle";
  expect_one_an_interval_at_most(log, 1000);
}

// Off with 0, and never within the first interval: a piped session that
// ends quickly sends none.
TEST(KeepAlive, NoneWhenTurnedOffOrBeforeTheIntervalEnds) {
  for (const char* setting : {"0", ""}) {
    const std::string dir = make_temp_dir();
    ProgramOptions options;
    options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", dir + "/sim.log"}};
    if (*setting) options.env["TARVIK_KEEPALIVE_S"] = setting;
    const ProgramRun run = run_program(tarvik_path(), "1\nn\n2\n0\n1\n0\n1\n2\n3\nHelp();\n", options);
    EXPECT_EQ(run.exit_code, 0);
    for (const auto& t : parse_sim_log(read_file(dir + "/sim.log"))) EXPECT_FALSE(is_keep_alive(t)) << setting;
    std::filesystem::remove_all(dir);
  }
}

// A command that runs past the brick's sleep limit (4 s here, a keep-alive
// a second) keeps it on: a sonar poll sends keep-alives between its
// readings, a timed drive while it waits. Piped, so the commands start at
// once and the prompt's own keep-alive never comes into play.
TEST(KeepAlive, ACommandLongerThanTheSleepLimitKeepsTheBrickOn) {
  struct Case {
    const char* command;
    const char* ends_with;
  };
  for (const Case& c : {Case{"GetSonar();\n6\n", "Second: 6 Data: 120 cm"}, Case{"Forward();\n50\n6000\n", ">>>"}}) {
    SCOPED_TRACE(c.command);
    const std::string dir = make_temp_dir();
    ProgramOptions options;
    options.env = {{"TARVIK_BRICKS", "sim"},       {"TARVIK_SIM_LINK", "sleep=4000"}, {"TARVIK_KEEPALIVE_S", "1"},
                   {"TARVIK_SIM_WORLD", "sonar=120"}, {"TARVIK_SIM_LOG", dir + "/sim.log"}};
    // Ultrasonic sensor on IN_4, the drive on OUT_B and OUT_A.
    const std::string input = std::string("1\nn\n1\n0\n2\n3\n2\n1\n0\n") + c.command + "GetStatus();\nExit();\n";
    const ProgramRun run = run_program(tarvik_path(), input, options);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find(c.ends_with), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Lost the connection"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("did not answer"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Battery Level: 7"), std::string::npos) << "the status after the command\n" << run.out;
    const auto log = parse_sim_log(read_file(dir + "/sim.log"));
    EXPECT_GE(keep_alive_times(log).size(), 4u);
    expect_one_an_interval_at_most(log, 1000);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
