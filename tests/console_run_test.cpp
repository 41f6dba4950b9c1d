// End-to-end runs of build/tarvik whose checks do not fit a fixed transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "commands/brick_commands.h"
#include "link/brick_info.h"
#include "support/sim_link.h"
#include "support/run_program.h"
#include "support/sim_process.h"

using namespace testing_support;

namespace {

// Menu choice 1, no instructions, every role once.
const std::string kBluetoothSetUp = "1\nn\n0 1 2 0 1 2 3\n";
const std::string kFarewell = "\nTarvik is closing......Unload everything.\n";
const std::string kStatusStart = "Battery Level:";

ProgramRun run_with_sim_brick(const std::string& input) {
  ProgramOptions options;
  options.env["TARVIK_BRICKS"] = "sim";
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG"};
  return run_program(tarvik_path(), input, options);
}

std::string unknown_answer(const std::string& line) {
  return "Unknown Command Please check your command.\nUnknown Command: " + line + "\n-----------------^\n>>>";
}

// Everything after the empty line that follows the status line.
std::string after_status_line(const std::string& out) {
  const std::size_t status = out.find(kStatusStart);
  const std::size_t end = status == std::string::npos ? status : out.find("\n\n", status);
  return end == std::string::npos ? std::string() : out.substr(end + 2);
}

TEST(ConsoleRun, StatusLineShowsTheBricksOwnValues) {
  // A fresh simulated brick, asked the same way the program asks its own.
  const double flash_kb = brick_free_flash_kb(testing_support::SimLink().link);

  const ProgramRun run = run_with_sim_brick(kBluetoothSetUp);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::size_t at = run.out.find(kStatusStart);
  ASSERT_NE(at, std::string::npos) << run.out;
  int battery = 0;
  double firmware = 0, protocol = 0, flash = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at, "Battery Level:%d|Version:%lf|Prptocol Version:%lf|Available Flash:%lfKB",
                        &battery, &firmware, &protocol, &flash),
            4)
      << run.out.substr(at);
  EXPECT_NEAR(battery, 7900, 50);  // the simulated battery drifts slowly
  EXPECT_EQ(firmware, 1.28);
  EXPECT_EQ(protocol, 1.124);
  EXPECT_NEAR(flash, flash_kb, 1e-3 * flash_kb);
  // The banner just above fills exactly 80 columns.
  const std::size_t banner = run.out.rfind('\n', at - 2) + 1;
  EXPECT_EQ(at - 1 - banner, 80u) << run.out.substr(banner, at - banner);
}

TEST(ConsoleRun, LongLinesAndRawBytesAreEchoedAsTyped) {
  const std::string long_line(1 << 20, 'x');
  std::string raw = "a";
  raw += '\0';
  raw += "\x01\x1b[2J\xff\xfe\r\t;";
  const ProgramRun run = run_with_sim_brick(kBluetoothSetUp + long_line + "\n" + raw + "\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(after_status_line(run.out), ">>>" + unknown_answer(long_line) + unknown_answer(raw) + kFarewell);
}

// A brick on a serial port is reached only by a search that includes
// Bluetooth: the USB set-up of the reconnect command fails. What the user
// sees then is the failure, the key request, and the prompt from the rest of
// the menu line; commands after it find no connection.
TEST(ConsoleRun, FailedReconnectSetUpLeavesThePromptAndNoConnection) {
  SimProcess brick;
  ASSERT_TRUE(brick.start(tarvik_sim_path(), {"--pty"}));
  ProgramOptions options;
  options.env["TARVIK_BRICKS"] = "serial:" + brick.first_line();
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG"};
  const ProgramRun run = run_program(tarvik_path(), kBluetoothSetUp + "ReConn();\n2\nGetStatus();\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string menu_end = "(3)Exit\n";
  const std::size_t menu = run.out.rfind(menu_end);
  ASSERT_NE(menu, std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(menu + menu_end.size()),
            "NXT Connection Failed!\nPress any key to continue . . . \n>>>"
            "There is no connection to the NXT. Use ReConn(); to open one.\n>>>" + kFarewell);
}

// Peak memory of a run of the given number of command lines, in kB.
long peak_kb_of_run(int lines) {
  std::string input = kBluetoothSetUp;
  const char* mix[] = {"", "Kill();", "Help();", "not a command at all, and long enough to need the heap"};
  for (int i = 0; i < lines; ++i) input += std::string(mix[i % 4]) + "\n";
  ProgramOptions options;
  options.args = {tarvik_path()};
  options.env["TARVIK_BRICKS"] = "sim";
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG"};
  // The sanitizer build holds freed memory back for reuse checks; without
  // that hold its peak is the program's own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":quarantine_size_mb=0";
  const ProgramRun run = run_program(std::string(TARVIK_BUILD_DIR) + "/peak-memory", input, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with(kFarewell));
  long peak_kb = 0;
  const std::size_t at = run.err.rfind("peak_rss_kb=");
  if (at != std::string::npos) std::sscanf(run.err.c_str() + at, "peak_rss_kb=%ld", &peak_kb);
  return peak_kb;
}

TEST(ConsoleRun, MemoryDoesNotGrowWithTheNumberOfCommandLines) {
  const long short_run = peak_kb_of_run(10000);
  const long long_run = peak_kb_of_run(100000);
  RecordProperty("peak_kb_10000_lines", static_cast<int>(short_run));
  RecordProperty("peak_kb_100000_lines", static_cast<int>(long_run));
  std::printf("peak memory: %ld kB after 10,000 lines, %ld kB after 100,000 lines\n", short_run, long_run);
  ASSERT_GT(short_run, 0);
  EXPECT_LT(long_run, short_run + 4096);  // ten times the lines, not ten times the memory
}

}  // namespace
