// build/tarvik-sim reached the way a Bluetooth brick is: over a
// pseudo-terminal (serial:) and over TCP (tcp:), with the length framing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/brick_commands.h"
#include "link/brick_info.h"
#include "sim/sim_brick.h"
#include "support/scoped_link.h"
#include "support/run_program.h"
#include "support/sim_process.h"

using testing_support::ProgramOptions;
using testing_support::run_program;
using testing_support::run_tarvik_sim;
using testing_support::ScopedEnv;
using testing_support::SimProcess;
using testing_support::tarvik_sim_path;

namespace {

// One full client visit: open, query, close. The environment entry is set before the open because
// that is where the brick is looked up, and ScopedLink cleans up if the visit ends early. An
// ASSERT that fails in here leaves only this helper, and the calling test carries on.
void expect_brick_session(const std::string& entry, const std::string& name) {
  ScopedEnv bricks("TARVIK_BRICKS", entry);
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb_bt(link)) << entry << ": " << link.status.code;
  const int millivolts = brick_battery_level(link);
  EXPECT_GT(millivolts, 7000);
  EXPECT_LT(millivolts, 9000);
  EXPECT_DOUBLE_EQ(brick_protocol_version(link), 1.124);
  EXPECT_DOUBLE_EQ(brick_firmware_version(link), 1.28);
  // The expected free space is worked out from a brick set up in this process, so the test need
  // not be changed when the initial files do.
  sim::SimBrick fresh;  // a standalone brick starts with the same files
  sim::sim_init(fresh, {});
  EXPECT_EQ(brick_free_flash_kb(link), sim::flash_free_bytes(fresh.flash) / 1024.0);
  EXPECT_EQ(brick_name(link), name);
  EXPECT_TRUE(status_ok(link.status));
  link_close(link);
  // Closing must also clear the device pointer, not just end the connection.
  EXPECT_EQ(link.device, nullptr);
}

}  // namespace

TEST(SimProcess, ServesABrickOnAPseudoTerminal) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--name", "Serial"}));
  // rfind with position 0 matches only at the start, so this tests for a prefix. The path printed
  // on the first line is what the client has to open.
  ASSERT_EQ(sim.first_line().rfind("/dev/", 0), 0u) << sim.first_line();
  expect_brick_session("serial:" + sim.first_line(), "Serial");
  // A second client after the first one left finds the brick again.
  expect_brick_session("serial:" + sim.first_line(), "Serial");
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProcess, ServesABrickOnATcpPortItChose) {
  SimProcess sim;
  // Port 0 lets the system pick a free one, so parallel runs do not collide. The simulator must
  // print the port it really got, and that address is then used to connect.
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--listen", "127.0.0.1:0"}));
  const std::string address = sim.first_line();
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  EXPECT_NE(address, "127.0.0.1:0");
  // No --name was given, so the brick reports its default name.
  expect_brick_session("tcp:" + address, "NXT");
  expect_brick_session("tcp:" + address, "NXT");
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SimProcess, VerbosePrintsOneLinePerTelegram) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--verbose"}));
  {
    // The inner block ends the client's link and restores the environment before the lines are
    // counted.
    ScopedEnv bricks("TARVIK_BRICKS", "serial:" + sim.first_line());
    testing_support::ScopedLink scoped_link;
    BrickConnection& link = scoped_link.link;
    // GET DEVICE INFO twice: the open asks again whether the link turns around.
    ASSERT_TRUE(link_open_usb_bt(link));
    brick_battery_level(link);  // GETBATTERYLEVEL
    brick_keep_alive(link);     // KEEPALIVE, no reply
  }
  // The brick may still be reading the last telegram: wait for its line.
  sim.wait_for_lines(4, 10000);
  // The output is examined only after the process has ended, so a surplus line printed late would
  // still be counted. Four are expected: two for opcode 9B, one for 0B and one for 0D, the last
  // with type 80 because it wants no reply.
  sim.stop();
  const std::string& out = sim.output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
  EXPECT_NE(out.find("type 01 opcode 9B"), std::string::npos) << out;
  EXPECT_NE(out.find("type 00 opcode 0B"), std::string::npos) << out;
  EXPECT_NE(out.find("type 80 opcode 0D"), std::string::npos) << out;
}

TEST(SimProcess, LogsEveryTelegramAndRefusesALogItCannotOpen) {
  const std::string dir = testing_support::make_temp_dir();
  const std::string log = dir + "/sim.log";
  {
    SimProcess sim;
    ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--log", log}));
    ScopedEnv bricks("TARVIK_BRICKS", "serial:" + sim.first_line());
    testing_support::ScopedLink scoped_link;
    BrickConnection& link = scoped_link.link;
    ASSERT_TRUE(link_open_usb_bt(link));
    EXPECT_GT(brick_battery_level(link), 0);
    link_close(link);
    // Stopped before the log is read below, so the file is complete by then.
    EXPECT_EQ(sim.stop(), 0);
  }
  const std::string text = testing_support::read_file(log);
  EXPECT_NE(text.find(" < 00 0B\n"), std::string::npos) << text;
  // Only the fixed start of the reply is compared; the battery value behind it may vary.
  EXPECT_NE(text.find(" > 02 0B 00 "), std::string::npos) << text;
  std::remove(log.c_str());
  ::rmdir(dir.c_str());

  ProgramOptions options;
  options.args = {"--pty", "--log", "/nonexistent/dir/sim.log"};
  // A simulator that accepted this log path would go on serving its terminal, so the limit keeps
  // such a failure from hanging the test.
  options.time_limit_s = 10;
  const auto run = run_program(tarvik_sim_path(), "", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot open the log"), std::string::npos) << run.err;
}

TEST(SimProcess, BadArgumentsGiveTheReasonAHintAndExitCodeTwo) {
  // Each row breaks one rule, and several sit close to a limit: a port above 65535, a name of 16
  // characters, a latency of 10001. "30ms" shows that a number followed by other text is refused
  // as a whole.
  const std::vector<std::vector<std::string>> bad = {
      {},                                   // neither --pty nor --listen
      {"--pty", "--listen", "127.0.0.1:0"},  // both
      {"--listen"},                         // missing value
      {"--listen", "127.0.0.1:99999"},
      {"--listen", "host:port"},
      {"--pty", "--name", "ABCDEFGHIJKLMNOP"},  // 16 characters
      {"--pty", "--seed", "x"},
      {"--pty", "--bogus"},
      {"--pty", "--latency"},
      {"--pty", "--latency", "-1"},
      {"--pty", "--latency", "30ms"},
      {"--pty", "--latency", "10001"},
  };
  for (const auto& args : bad) {
    const auto run = run_tarvik_sim(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(run.exit_code, 2) << shown;
    // The reason on one line, then where to read more: not the whole usage.
    EXPECT_EQ(run.err.rfind("tarvik-sim: ", 0), 0u) << shown << run.err;
    // The hint string begins with a newline. If the first newline in the output is exactly that
    // one, the reason before it takes up a single line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - std::string("\nTry 'tarvik-sim --help'.\n").size())
        << shown << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'tarvik-sim --help'.\n")) << shown << run.err;
    // Errors belong on the error stream alone, so that a script reading the address from standard
    // output never gets a message instead.
    EXPECT_EQ(run.out, "") << shown;
  }
}

// A reply never leaves before its request is --latency old; the telegrams
// themselves are the same as without it.
TEST(SimProcess, LatencyHoldsEveryReplyBack) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--latency", "40"}));
  ScopedEnv bricks("TARVIK_BRICKS", "serial:" + sim.first_line());
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb_bt(link));
  // Repeated because the delay has to apply to each request, not only to the first one after the
  // open.
  for (int i = 0; i < 3; ++i) {
    const auto before = std::chrono::steady_clock::now();
    const int millivolts = brick_battery_level(link);
    // Only the lower bound is checked: a busy machine can make the exchange longer, but never
    // shorter than the 40 ms set above.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(40));
    EXPECT_GT(millivolts, 7000);
  }
  link_close(link);
  EXPECT_EQ(sim.stop(), 0);
}
