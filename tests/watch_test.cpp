// `tarvik watch` end to end on the simulated brick: the forms its readings
// take, the limits that end it, and the command lines it refuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/run_program.h"

namespace {

using testing_support::ProgramOptions;

// Appends args after the subcommand and runs it against the simulated brick. The touch value 1 and
// the sonar value 87 set below are what the tests expect back, so change them together.
testing_support::ProgramRun watch(std::vector<std::string> args) {
  ProgramOptions options;
  options.args = {"watch"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env["TARVIK_BRICKS"] = "sim";
  // Fixed readings: every sample reads the same.
  options.env["TARVIK_SIM_WORLD"] = "touch=1,sonar=87";
  return testing_support::run_program(testing_support::tarvik_path(), "", options);
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, so the sizes checked below count
// written lines exactly.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Watch, WritesEachSampleAsCsvJsonOrTextUntilItsCount) {
  const std::string csv_path = testing_support::make_temp_dir() + "/readings.csv";
  const auto csv = watch({"1=touch", "4=ultrasonic", "--rate", "50", "--count", "3", "--csv", csv_path});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const auto rows = lines_of(testing_support::read_file(csv_path));
  // The header row plus the three samples of --count 3.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "time_s,1:touch,4:ultrasonic");
  // Cutting at the first comma drops the time, which varies between runs: "0.020,1,87" leaves
  // ",1,87".
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(rows[i].find(',')), ",1,87") << rows[i];

  const auto json = watch({"4=ultrasonic", "--rate", "50", "--count", "2", "--json"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const auto objects = lines_of(json.out);
  // JSON output has no header: one object per line, one line per sample.
  ASSERT_EQ(objects.size(), 2u);
  for (const auto& line : objects) {
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["readings"]["4"]["value"], 87);
    EXPECT_EQ(parsed["readings"]["4"]["kind"], "ultrasonic");
  }

  const auto timed = watch({"1=touch", "--rate", "20", "--seconds", "0.3"});
  ASSERT_EQ(timed.exit_code, 0) << timed.err;
  const auto text = lines_of(timed.out);
  // 0.3 seconds at 20 samples a second is about six; the wide bounds tolerate uneven timing.
  EXPECT_GE(text.size(), 2u);
  EXPECT_LE(text.size(), 8u);
  EXPECT_EQ(text.front(), "0.000  1=1");
}

TEST(Watch, RefusesWhatItCannotWatch) {
  // In turn: port 5, an unknown sensor kind, a missing '=', two output formats at once, and a rate
  // of zero.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"5=touch"}, {"1=radar"}, {"1touch"}, {"1=touch", "--json", "--csv", "x.csv"}, {"1=touch", "--rate", "0"}}) {
    const auto run = watch(args);
    EXPECT_EQ(run.exit_code, 2) << args.front() << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
