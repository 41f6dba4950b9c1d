// The console keeps the brick awake while it waits for the user: a KEEPALIVE
// without reply whenever nothing was sent for TARVIK_KEEPALIVE_S seconds,
// and none while a command keeps the link busy.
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

TEST(KeepAlive, SentWhileTheConsoleIdlesAndNotWhileACommandRuns) {
  const std::string dir = make_temp_dir();
  const std::string log_path = dir + "/sim.log";
  PtyConsole console;
  ASSERT_TRUE(console.start({{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", log_path}, {"TARVIK_KEEPALIVE_S", "1"}}, dir));
  ASSERT_TRUE(console.reach_the_prompt()) << console.out();
  console.read_during(3500ms);
  // A touch poll: a reading a second keeps the link busy, and the console
  // waits for no answer meanwhile.
  console.type("GetTouch();\n");
  ASSERT_TRUE(console.read_until("(Seconds): "));
  console.type("4\n");
  ASSERT_TRUE(console.read_until("Data Polling Complete!")) << console.out();
  console.type("Exit();\n");
  ASSERT_TRUE(console.read_until("Unload everything."));
  console.wait_status();

  const auto log = parse_sim_log(read_file(log_path));
  std::filesystem::remove_all(dir);
  std::vector<double> idle;   // keep-alives before the poll
  std::size_t poll_start = 0, poll_end = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const bool reads = log[i].received && log[i].bytes.size() >= 2 && log[i].bytes[1] == wire::kGetInputValues;
    if (reads && poll_start == 0) poll_start = i;
    if (reads) poll_end = i;
    if (is_keep_alive(log[i]) && poll_start == 0) idle.push_back(log[i].t_ms);
  }
  ASSERT_GE(idle.size(), 2u) << "no keep-alive while idle";
  for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_GE(idle[i] - idle[i - 1], 990.0) << i;
  for (std::size_t i = poll_start; i <= poll_end; ++i) EXPECT_FALSE(is_keep_alive(log[i])) << "during the poll, at " << i;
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

}  // namespace
