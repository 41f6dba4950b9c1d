// Programs started one right after another against a simulated brick whose
// link turns around as the brick's Bluetooth link does: each one's first
// telegram may land in the window of the last telegram of the one before,
// and over a stream that is not paced by itself the telegram right after a
// reply is lost. Every start still finds the brick and gets its answers.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/sim_process.h"

using namespace testing_support;

namespace {

struct BackToBack {
  const char* label;
  std::vector<std::string> sim_args;
  const char* entry;   // the TARVIK_BRICKS prefix for the sim's first line
  const char* gap_ms;  // TARVIK_BT_GAP_MS, or unset when empty
};

TEST(RadioOpen, TwentyBackToBackStartsAllFindTheBrick) {
  const BackToBack cases[] = {
      {"pty, paced when seen", {"--pty", "--link", "bt"}, "serial:", ""},
      {"pty, TARVIK_BT_GAP_MS=30", {"--pty", "--link", "bt"}, "serial:", "30"},
      {"tcp, paced when seen", {"--listen", "127.0.0.1:0", "--link", "bt"}, "tcp:", ""},
  };
  for (const BackToBack& c : cases) {
    SCOPED_TRACE(c.label);
    SimProcess sim;
    ASSERT_TRUE(sim.start(tarvik_sim_path(), c.sim_args));
    ProgramOptions options;
    options.args = {"info"};
    options.env["TARVIK_BRICKS"] = c.entry + sim.first_line();
    if (*c.gap_ms) options.env["TARVIK_BT_GAP_MS"] = c.gap_ms;
    else options.unset_env = {"TARVIK_BT_GAP_MS"};
    int failures = 0;
    std::string first_failure;
    for (int start = 0; start < 20; ++start) {
      const ProgramRun run = run_program(tarvik_path(), "", options);
      if (run.exit_code == 0 && run.out.find("running program:") != std::string::npos) continue;
      if (failures++ == 0) first_failure = run.out + run.err;
    }
    EXPECT_EQ(failures, 0) << first_failure;
    EXPECT_EQ(sim.stop(), 0);
  }
}

}  // namespace
