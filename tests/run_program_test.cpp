/*
 * Runs the simulator program with an unknown option and checks for exit status 2 and a help hint.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"

using namespace testing_support;

TEST(RunProgram, SimRejectsBadArgumentsWithAHint) {
  ProgramOptions options;
  options.args = {"--bogus"};
  const ProgramRun run = run_program(tarvik_sim_path(), "", options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("Try 'tarvik-sim --help'."), std::string::npos) << run.err;
}
