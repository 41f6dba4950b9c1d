// The drive and status commands run in build/tarvik against the simulated
// brick, checked against the telegram log the brick keeps (with its times).
#include <gtest/gtest.h>

#include <filesystem>

#include "protocol/wire_constants.h"
#include "support/run_program.h"
#include "support/sim_log.h"

using namespace testing_support;

namespace {

// Bluetooth set-up: no instructions; OUT_A other, OUT_B left, OUT_C right.
const std::string kSetUp = "1\nn\n2\n0\n1\n0\n1\n2\n3\n";

struct SimRun {
  ProgramRun run;
  std::vector<LoggedTelegram> log;            // without the stops at the end of input
  std::vector<LoggedTelegram> closing_stops;  // the output states sent after the last command
};

bool stops_motor(const LoggedTelegram& t);

// The end of input stops OUT_A, OUT_B and OUT_C, in that order: the last
// three telegrams the brick received, after everything the commands sent.
void split_off_closing_stops(SimRun& sim) {
  std::vector<std::size_t> received;
  for (std::size_t i = 0; i < sim.log.size(); ++i)
    if (sim.log[i].received) received.push_back(i);
  if (received.size() < 3) return;
  const std::size_t first = received[received.size() - 3];
  for (std::size_t k = 0; k < 3; ++k) {
    const LoggedTelegram& t = sim.log[received[received.size() - 3 + k]];
    if (!stops_motor(t) || t.bytes[2] != k) return;
  }
  sim.closing_stops.assign(sim.log.begin() + static_cast<std::ptrdiff_t>(first), sim.log.end());
  sim.log.erase(sim.log.begin() + static_cast<std::ptrdiff_t>(first), sim.log.end());
}

SimRun run_with_sim_log(const std::string& commands) {
  const std::string folder = make_temp_dir();
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", folder + "/sim.log"}};
  options.working_dir = folder;
  SimRun result;
  result.run = run_program(tarvik_path(), kSetUp + commands, options);
  result.log = parse_sim_log(read_file(folder + "/sim.log"));
  std::filesystem::remove_all(folder);
  split_off_closing_stops(result);
  return result;
}

bool is_output_state(const LoggedTelegram& t) {
  return t.received && t.bytes.size() == 12 && t.bytes[1] == wire::kSetOutputState;
}
bool starts_motor(const LoggedTelegram& t) { return is_output_state(t) && (t.bytes[4] & wire::kMotorOn); }
bool stops_motor(const LoggedTelegram& t) { return is_output_state(t) && !(t.bytes[4] & wire::kMotorOn); }

std::vector<LoggedTelegram> select(const std::vector<LoggedTelegram>& log, bool (*keep)(const LoggedTelegram&)) {
  std::vector<LoggedTelegram> kept;
  for (const auto& t : log)
    if (keep(t)) kept.push_back(t);
  return kept;
}

}  // namespace

TEST(DriveEndToEnd, RefusedPowerSoundsTheAlarmOnTheBrickAndMovesNothing) {
  const SimRun sim = run_with_sim_log("Forward();\n101\nForward();\n0\nForward();\n-5\n");
  EXPECT_EQ(sim.run.exit_code, 0);
  const auto tones = select(sim.log, [](const LoggedTelegram& t) { return t.received && t.bytes[1] == wire::kPlayTone; });
  ASSERT_EQ(tones.size(), 9u);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const int expected_hz[3] = {523, 587, 659};
    EXPECT_EQ(wire::get_u16(tones[i].bytes.data() + 2), expected_hz[i % 3]) << i;
    EXPECT_EQ(wire::get_u16(tones[i].bytes.data() + 4), 100) << i;
    // About 40 ms between the tones of one alarm (generous for a busy machine).
    if (i % 3 != 0) {
      const double gap = tones[i].t_ms - tones[i - 1].t_ms;
      EXPECT_GE(gap, 40.0) << i;
      EXPECT_LT(gap, 200.0) << i;
    }
  }
  EXPECT_TRUE(select(sim.log, is_output_state).empty());
}

TEST(DriveEndToEnd, TurnsRunOneMotorForTheirTurnTime) {
  struct Turn {
    const char* line;
    int degree;
    int ms;
    uint8_t port;  // left OUT_B, right OUT_C
  };
  const Turn turns[] = {{"TurnLeft();", 90, 1049, 2}, {"TurnLeft();", 0, 300, 2},   {"TurnRight();", 45, 674, 1},
                        {"TurnLeft();", -36, 0, 2},   {"TurnRight();", -100, 0, 1}};
  std::string commands;
  for (const Turn& t : turns) commands += std::string(t.line) + "\n" + std::to_string(t.degree) + "\n";
  const SimRun sim = run_with_sim_log(commands);
  EXPECT_EQ(sim.run.exit_code, 0);
  const auto starts = select(sim.log, starts_motor);
  const auto stops = select(sim.log, stops_motor);
  ASSERT_EQ(starts.size(), std::size(turns));
  ASSERT_EQ(stops.size(), std::size(turns));
  for (std::size_t i = 0; i < std::size(turns); ++i) {
    EXPECT_EQ(starts[i].bytes[2], turns[i].port) << i;
    EXPECT_EQ(starts[i].bytes[3], 50) << i;
    EXPECT_EQ(stops[i].bytes[2], turns[i].port) << i;
    const double ran = stops[i].t_ms - starts[i].t_ms;
    EXPECT_GE(ran, turns[i].ms) << turns[i].degree;
    EXPECT_LT(ran, turns[i].ms + 150.0) << turns[i].degree;
  }
}

TEST(DriveEndToEnd, GetStatusShowsTheCountsOfTheSimulatedMotors) {
  // 400 ms at 30 %: 270 degrees a second, then a short run-down.
  const SimRun sim = run_with_sim_log("Forward();\n30\n400\nGetStatus();\n");
  EXPECT_EQ(sim.run.exit_code, 0);
  const auto starts = select(sim.log, starts_motor);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].bytes[2], 1);  // left first
  EXPECT_EQ(starts[1].bytes[2], 2);

  // The counts in the brick's own replies are the ones printed.
  int32_t replied[3] = {-1, -1, -1};
  for (const auto& t : sim.log)
    if (!t.received && t.bytes.size() == 25 && t.bytes[1] == wire::kGetOutputState)
      replied[t.bytes[3]] = wire::get_i32(t.bytes.data() + 21);
  const std::string report = "OUT_A Rotation: " + std::to_string(replied[0]) + "\nOUT_B Rotation: " +
                             std::to_string(replied[1]) + "\nOUT_C Rotation: " + std::to_string(replied[2]) + "\n";
  EXPECT_NE(sim.run.out.find(report), std::string::npos) << sim.run.out;
  EXPECT_EQ(replied[0], 0);
  for (int port : {1, 2}) {
    EXPECT_GE(replied[port], 108) << port;  // 400 ms at 270 degrees a second
    EXPECT_LE(replied[port], 150) << port;  // a late stop on a busy machine, and the run-down
  }
}

// No way out leaves a motor running: the end of input, at ">>>" or at a
// question, stops all three (mode 0, power 0) once the commands are done.
TEST(DriveEndToEnd, EndOfInputStopsAllThreeMotors) {
  for (const char* commands : {"", "Forward();\n30\n100\n", "Forward();\n30\n", "TurnLeft();\n"}) {
    const SimRun sim = run_with_sim_log(commands);
    EXPECT_EQ(sim.run.exit_code, 0) << commands;
    ASSERT_EQ(select(sim.closing_stops, is_output_state).size(), 3u) << commands;
    for (const auto& t : select(sim.closing_stops, is_output_state)) EXPECT_EQ(t.bytes[3], 0) << commands;
  }
}

TEST(DriveEndToEnd, ExitEndsWithCodeZeroAboutTwoSecondsAfterItsMessage) {
  const SimRun sim = run_with_sim_log("Exit();\nForward();\n");
  EXPECT_EQ(sim.run.exit_code, 0);
  EXPECT_GE(sim.run.seconds, 1.95);
  EXPECT_LT(sim.run.seconds, 15.0);
  const std::string farewell = "\nTarvik is closing......Unload everything.\n";
  ASSERT_GE(sim.run.out.size(), farewell.size());
  EXPECT_EQ(sim.run.out.substr(sim.run.out.size() - farewell.size()), farewell);
  EXPECT_TRUE(select(sim.log, is_output_state).empty());  // the line after it never ran
}
