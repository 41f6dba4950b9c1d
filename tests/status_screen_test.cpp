/*
 * Checks the exact text of the status line, the layout of the banner, and the telegrams a status
 * snapshot sends. The line tests write the fields of the global console_state by hand, so they
 * need no brick; the snapshot test has a simulated brick fill the same fields. Both share one
 * fixture, whose TearDown puts those fields back to zero.
 */
#include <gtest/gtest.h>

#include <iomanip>

#include "console/connection_setup.h"
#include "interpreter/status_snapshot.h"
#include "session/console_state.h"
#include "support/sim_link.h"
#include "support/stream_capture.h"

using testing_support::ConsoleStreams;

namespace {

struct StatusCase {
  int battery_mv;
  double firmware, protocol, flash_kb;
  const char* line;
};

// The snapshot fields of the one console record go back to zero after each test.
class StatusLine : public testing::TestWithParam<StatusCase> {
 protected:
  void TearDown() override {
    console_state.battery_mv = 0;
    console_state.firmware_ver = console_state.protocol_ver = console_state.flash_kb = 0;
  }
};

TEST_P(StatusLine, PrintsSixSignificantDigitsThenAnEmptyLine) {
  const StatusCase& one = GetParam();
  console_state.battery_mv = one.battery_mv;
  console_state.firmware_ver = one.firmware;
  console_state.protocol_ver = one.protocol;
  console_state.flash_kb = one.flash_kb;
  ConsoleStreams console;
  // In this format 61.5664 would come out as 61.57, so the expected text holds only if
  // print_status_line sets its own.
  std::cout << std::fixed << std::setprecision(2);  // left behind by some other output
  print_status_line();
  // Format flags belong to std::cout and outlast the test, so they go back to the defaults.
  std::cout << std::defaultfloat << std::setprecision(6);
  EXPECT_EQ(console.out(), std::string(one.line) + "\n\n");
}

// Six significant digits turn 123.4567891 into 123.457 and 1234567 into 1.23457e+06; whole numbers
// show no decimal point.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    testing::Values(
        StatusCase{7900, 1.28, 1.124, 61.5664,
                   "Battery Level:7900|Version:1.28|Prptocol Version:1.124|Available Flash:61.5664KB"},
        StatusCase{0, 1, 2, 123.4567891,
                   "Battery Level:0|Version:1|Prptocol Version:2|Available Flash:123.457KB"},
        StatusCase{-1, 0, 0, 1234567.0,
                   "Battery Level:-1|Version:0|Prptocol Version:0|Available Flash:1.23457e+06KB"}));

TEST(Banner, FillsExactlyOneEightyColumnLine) {
  ConsoleStreams console;
  print_banner();
  const std::string line = console.out();
  // 80 columns and the newline. Offset 66 below leaves 15 characters: 13 dashes, the bar and the
  // newline.
  ASSERT_EQ(line.size(), 81u) << line;
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.substr(0, 14), "|" + std::string(13, '-'));
  EXPECT_EQ(line.substr(66), std::string(13, '-') + "|\n");
  EXPECT_NE(line.find("Tarvik"), std::string::npos);
}

// The snapshot asks battery first, then the versions, then the free flash,
// and keeps what the brick answered.
using StatusSnapshot = StatusLine;

// The alias borrows the fixture for its TearDown. GetParam() must not be called in a TEST_F, which
// has no parameter.
TEST_F(StatusSnapshot, QueriesTheBrickInOrderAndCachesTheAnswers) {
  testing_support::SimBrickOwner owner;
  testing_support::RecordedLink recorded(console_state.link, &owner.brick);
  auto& script = recorded.script;
  take_status_snapshot();
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x00, 0x0B},     // battery level
                                              {0x01, 0x88},     // versions, for the firmware
                                              {0x01, 0x88},     // versions, for the protocol
                                              {0x01, 0x9B}}));  // device info: free flash
  // The battery reading has a tolerance of 50, while the versions must equal the literals' doubles
  // exactly.
  EXPECT_NEAR(console_state.battery_mv, 7900, 50);
  EXPECT_EQ(console_state.firmware_ver, 1.28);
  EXPECT_EQ(console_state.protocol_ver, 1.124);
  EXPECT_GT(console_state.flash_kb, 0);
}

}  // namespace
