// `tarvik bricks` over a brick list of 50 TCP simulators with 30 ms of
// latency, against the same program over a list of one, in the same run:
// the entries are probed side by side, so the long list should cost about
// what the short one does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using testing_support::SimProcess;

constexpr int kBricks = 50;

double listing_seconds(const std::string& bricks, bool& listed_all, int expected) {
  const testing_support::ProgramRun run = testing_support::run_tarvik(bricks, {"bricks"});
  std::size_t lines = 0;
  for (const char c : run.out) lines += c == '\n';
  listed_all = run.exit_code == 0 && static_cast<int>(lines) >= expected;
  return run.seconds;
}

void BM_BricksOfFiftySimulatorsAgainstOne(benchmark::State& state) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::string all;
  for (int i = 0; i < kBricks; ++i) {
    auto sim = std::make_unique<SimProcess>();
    if (!sim->start(testing_support::tarvik_sim_path(),
                    {"--listen", "127.0.0.1:0", "--latency", "30", "--name", "B" + std::to_string(i)})) {
      state.SkipWithError("tarvik-sim did not start");
      return;
    }
    all += (all.empty() ? "tcp:" : " tcp:") + sim->first_line();
    sims.push_back(std::move(sim));
  }
  const std::string one = "tcp:" + sims.front()->first_line();
  double one_s = 0, fifty_s = 0;
  bool ok_one = true, ok_fifty = true;
  for (auto _ : state) {
    one_s = listing_seconds(one, ok_one, 1);
    fifty_s = listing_seconds(all, ok_fifty, kBricks);
  }
  if (!ok_one || !ok_fifty) state.SkipWithError("not every brick was listed");
  state.counters["one_ms"] = one_s * 1e3;
  state.counters["fifty_ms"] = fifty_s * 1e3;
  state.counters["fifty_over_one"] = fifty_s / one_s;
}

BENCHMARK(BM_BricksOfFiftySimulatorsAgainstOne)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
