// The example programs as built, run against the simulated brick.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::run_program;

std::string example(const std::string& name) { return std::string(TARVIK_BUILD_DIR) + "/examples/" + name; }

ProgramOptions on_sim(std::vector<std::string> args) {
  ProgramOptions options;
  options.args = std::move(args);
  options.env["TARVIK_BRICKS"] = "sim";
  options.unset_env = {"TARVIK_SIM_WORLD", "TARVIK_TRACE"};
  options.time_limit_s = 60;
  return options;
}

TEST(Examples, DriveSquareReportsBothCountsAfterFourSidesAndFourTurns) {
  const auto run = run_program(example("drive_square"), "", on_sim({}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch counts;
  ASSERT_TRUE(std::regex_match(run.out, counts, std::regex("left: (-?[0-9]+) degrees\nright: (-?[0-9]+) degrees\n")))
      << run.out;
  const int left = std::stoi(counts[1]);
  const int right = std::stoi(counts[2]);
  // The left wheel goes forward all the way: four sides of 360 and four
  // turns of 180 at least. The right one runs backwards in the turns, as far
  // as the left runs forwards, so they differ by twice the turns.
  EXPECT_GE(left, 4 * (360 + 180));
  EXPECT_GT(right, 0);
  EXPECT_GE(left - right, 4 * 2 * 180 - 40) << left << " " << right;
}

TEST(Examples, SonarLogWritesARowASecondUntilCtrlC) {
  const std::string dir = testing_support::make_temp_dir();
  const std::string csv = dir + "/distance.csv";
  ProgramOptions options = on_sim({csv});
  options.env["TARVIK_SIM_WORLD"] = "sonar=120";
  options.signal = SIGINT;
  options.signal_after_s = 3.5;
  const auto run = run_program(example("sonar_log"), "", options);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  std::istringstream lines(testing_support::read_file(csv));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "elapsed_s,distance_cm");
  std::vector<double> times;
  while (std::getline(lines, line)) {
    std::smatch row;
    ASSERT_TRUE(std::regex_match(line, row, std::regex("([0-9]+\\.[0-9]{3}),([0-9]+)"))) << line;
    EXPECT_EQ(row[2], "120");
    times.push_back(std::stod(row[1]));
  }
  // Rows come on a one-second schedule: never early, never two in a second.
  ASSERT_GE(times.size(), 2u);
  ASSERT_LE(times.size(), 5u);
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_GE(times[i], static_cast<double>(i) - 0.001) << i;
    if (i > 0) {
      EXPECT_GE(times[i] - times[i - 1], 0.9) << i;
    }
  }
  EXPECT_NE(run.err.find(std::to_string(times.size()) + " rows in " + csv), std::string::npos) << run.err;
}

TEST(Examples, UploadAndRunLeavesTheProgramRunningOnTheBrick) {
  const std::string dir = testing_support::make_temp_dir();
  const std::string program = dir + "/Demo.rxe";
  std::ofstream(program, std::ios::binary) << std::string(100, '\x5A');
  const auto run = run_program(example("upload_and_run"), "", on_sim({program}));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "uploaded 100 bytes; running Demo.rxe\n");

  const auto missing = run_program(example("upload_and_run"), "", on_sim({dir + "/Missing.rxe"}));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot read " + dir + "/Missing.rxe"), std::string::npos) << missing.err;
}

}  // namespace
