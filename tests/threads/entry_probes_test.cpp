// A search probes the brick list's entries side by side, each on a thread of
// its own: the bricks and the reasons still come in the order of the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/device_search.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/test_context.h"

using testing_support::SimProcess;
using testing_support::TestContext;

TEST(EntryProbes, BricksAndReasonsComeInTheOrderOfTheList) {
  const std::vector<std::string> names = {"ALPHA", "BRAVO", "CHARLIE"};
  std::vector<SimProcess> sims(names.size());
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Late replies keep every probe open while the others run.
    ASSERT_TRUE(sims[i].start(testing_support::tarvik_sim_path(),
                              {"--listen", "127.0.0.1:0", "--name", names[i], "--latency", "20"}));
    entries.push_back("tcp:" + sims[i].first_line());
  }
  const std::string list = entries[0] + " tcp:127.0.0.1:1 " + entries[1] + " sim serial:/nonexistent/tty " + entries[2];
  TestContext context(testing_support::brick_list_settings(list));

  brickdrv::SearchReport report;
  const std::vector<brickdrv::BrickCandidate> found =
      brickdrv::find_bricks(context.context(), brickdrv::SearchRequest{}, report);

  std::vector<std::string> found_names;
  for (const auto& candidate : found) found_names.push_back(candidate.name);
  EXPECT_EQ(found_names, (std::vector<std::string>{"ALPHA", "BRAVO", "NXT", "CHARLIE"}));
  std::vector<std::string> entry_notes;  // USB and Bluetooth add notes of their own
  for (const auto& note : report.notes)
    if (note.place.starts_with("TARVIK_BRICKS")) entry_notes.push_back(note.line());
  EXPECT_EQ(entry_notes, (std::vector<std::string>{"TARVIK_BRICKS entry tcp:127.0.0.1:1: connection refused",
                                                   "TARVIK_BRICKS entry serial:/nonexistent/tty: no such device"}));
}
