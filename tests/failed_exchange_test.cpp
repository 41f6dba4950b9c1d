// A failed exchange is said, never shown as data: build/tarvik against a
// stand-in brick whose replies to one request misbehave.
#include <gtest/gtest.h>

#include "driver/driver_codes.h"
#include "protocol/wire_constants.h"
#include "support/pty_console.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/stand_in_brick.h"

using namespace testing_support;

namespace {

// 0xBD by the driver's name for it.
const std::string kErrorStatusLine = std::string("The NXT did not answer: ") +
                                     brickdrv::driver_code_message(brickdrv::brick_status_code(0xBD)) + ".";

const std::string kSetUp = "1\nn\n2\n0\n1\n0\n1\n2\n3\n";

// The console through the set-up and then the commands, against the brick.
ProgramRun run_against(const StandInBrick& brick, const std::string& commands) {
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", brick.entry()}};
  ProgramRun run = run_program(tarvik_path(), kSetUp + commands, options);
  EXPECT_EQ(run.exit_code, 0);
  return run;
}

struct MisreplyCase {
  const char* name;
  Misreply how;
  std::string line;  // what the failed "GetStatus();" says
};

class FailedQuery : public testing::TestWithParam<MisreplyCase> {};

// The first rotation query fails: the report shows no value for any field
// (the querying stopped there), says why, and the next "GetStatus();" works.
TEST_P(FailedQuery, IsSaidAndTheConsoleCarriesOn) {
  const MisreplyCase& c = GetParam();
  StandInBrick brick(wire::kGetOutputState, c.how, 1);
  const ProgramRun run = run_against(brick, "GetStatus();\nGetStatus();\n");
  const std::string failed =
      "NXT Robot Status:\n-----------------\n"
      "OUT_A Rotation: unknown\nOUT_B Rotation: unknown\nOUT_C Rotation: unknown\n"
      "Battery Level: unknown\nFirmware Version: unknown\nProtocol Version: unknown\nAvailable Flash: unknown\n" +
      c.line + "\n>>>NXT Robot Status:\n-----------------\nOUT_A Rotation: 0\n";
  EXPECT_NE(run.out.find(failed), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Battery Level: 79"), std::string::npos) << run.out;
  for (const char* fill : {"16843009", "257"}) EXPECT_EQ(run.out.find(fill), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailedQuery,
    testing::Values(MisreplyCase{"Late", Misreply::kLate, "The NXT did not answer: no reply within 2000 ms."},
                    MisreplyCase{"NotAtAll", Misreply::kNoReply, "The NXT did not answer: no reply within 2000 ms."},
                    MisreplyCase{"ErrorStatus", Misreply::kErrorStatus, kErrorStatusLine},
                    MisreplyCase{"TooShort", Misreply::kTooShort, "The NXT did not answer: the brick's reply is too short."}),
    [](const testing::TestParamInfo<MisreplyCase>& info) { return std::string(info.param.name); });

// A brick that stops answering: after three unanswered requests in a row the
// connection counts as lost, and commands behave as after "ConnClose();".
TEST(FailedQuery, ABrickThatStopsAnsweringEndsTheConnection) {
  StandInBrick brick(wire::kGetInputValues, Misreply::kNoReply, -1);
  const ProgramRun run = run_against(brick, "GetTouch();\n5\nGetTouch();\n5\nGetTouch();\n5\nGetStatus();\n");
  const std::string once = "The NXT did not answer: no reply within 2000 ms.\n>>>";
  const std::size_t first = run.out.find(once);
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(once, first + 1), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Lost the connection to the NXT: no reply to 3 requests in a row. Use ReConn(); to open one.\n>>>"
                         "There is no connection to the NXT. Use ReConn(); to open one.\n>>>"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Second: "), std::string::npos) << run.out;
}

// The set-up's status line shows what it could read and says why the rest
// is missing.
TEST(FailedQuery, TheStatusLineShowsUnknownForAFailedQuery) {
  StandInBrick brick(wire::kGetFirmwareVersion, Misreply::kErrorStatus, 1);
  const ProgramRun run = run_against(brick, "Cls();\n");
  EXPECT_NE(run.out.find("|Version:unknown|Prptocol Version:unknown|Available Flash:unknown\n\n" + kErrorStatusLine +
                         "\n>>>"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("|Version:1.28|Prptocol Version:1.124|Available Flash:"), std::string::npos) << run.out;
}

// tarvik-sim ends in the middle of "GetSonar();": the poll says the link is
// lost and prints no further readings; "ReConn();" says why it finds no
// brick, then reaches the new brick that serves the same port.
TEST(LostLink, MidPollIsSaidAndReConnReachesANewBrick) {
  SimProcess first;
  ASSERT_TRUE(first.start(tarvik_sim_path(), {"--listen", "127.0.0.1:0"}));
  const std::string address = first.first_line();
  PtyConsole console;
  ASSERT_TRUE(console.start({{"TARVIK_BRICKS", "tcp:" + address}}));
  ASSERT_TRUE(console.reach_the_prompt()) << console.out();
  console.type("GetSonar();\n");
  ASSERT_TRUE(console.read_until("(Seconds): "));
  console.type("30\n");
  ASSERT_TRUE(console.read_until("Second: 2 Data: ")) << console.out();
  first.stop();
  ASSERT_TRUE(console.read_until("Lost the connection to the NXT: the link to the brick is gone. Use ReConn(); to open one.\r\n"))
      << console.out();
  ASSERT_TRUE(console.read_until(">>>")) << console.out();
  console.read_during(std::chrono::milliseconds(1200));
  const std::string after = console.out().substr(console.out().find("Lost the connection"));
  EXPECT_EQ(after.find("Second: "), std::string::npos) << after;

  // No brick there yet: the failed "ReConn();" says why on standard error
  // (the terminal shows both streams).
  console.type("ReConn();\n");
  ASSERT_TRUE(console.read_until("(3)Exit")) << console.out();
  console.type("1\n");
  ASSERT_TRUE(console.read_until("TARVIK_BRICKS entry tcp:" + address + ": connection refused")) << console.out();
  ASSERT_TRUE(console.read_until("NXT Connection Failed!")) << console.out();
  ASSERT_TRUE(console.read_until("Press any key to continue . . . ")) << console.out();
  ASSERT_TRUE(console.becomes_single_key_mode());
  console.type("k");
  ASSERT_TRUE(console.read_until(">>>")) << console.out();

  SimProcess second;
  ASSERT_TRUE(second.start(tarvik_sim_path(), {"--listen", address}));
  console.type("ReConn();\n");
  ASSERT_TRUE(console.read_until("(3)Exit")) << console.out();
  console.type("1\n");
  ASSERT_TRUE(console.read_until("Connection Established")) << console.out();
}

}  // namespace
