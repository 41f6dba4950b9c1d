// One brick_battery_level round trip: command out, reply back, decoded.
// Against the simulated brick in this process, and over the Bluetooth
// framing to a tarvik-sim child on a pseudo-terminal and on a TCP port, each
// next to a bare echo of the same bytes on the same medium in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <string>
#include <vector>

#include "bench_context.h"
#include "brief_run.h"
#include "bare_echo.h"

#include "commands/brick_commands.h"
#include "link/brick_connection.h"
#include "tests/support/sim_process.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::SimProcess;

// With no_reply_first, each round trip follows a command sent without reply,
// as a query follows motor commands in a session.
void run_battery_loop(benchmark::State& state, const std::string& bricks, bool bluetooth,
                      bool no_reply_first = false) {
  ScopedEnv listed("TARVIK_BRICKS", bricks);
  BrickConnection link;
  link_init(link);
  link.context = &bench_context();
  if (!(bluetooth ? link_open_usb_bt(link) : link_open_usb(link))) {
    state.SkipWithError("the brick could not be opened");
    return;
  }
  int millivolts = 0;
  for (auto _ : state) {
    if (no_reply_first) brick_keep_alive(link);
    millivolts = brick_battery_level(link);
    benchmark::DoNotOptimize(millivolts);
  }
  if (status_fatal(link.status)) state.SkipWithError("a round trip failed");
  state.counters["mV"] = millivolts;
  link_close(link);
}

void run_against_sim_process(benchmark::State& state, const std::vector<std::string>& args,
                             const std::string& kind, bool no_reply_first = false) {
  SimProcess sim;
  if (!sim.start(std::string(TARVIK_BUILD_DIR) + "/tarvik-sim", args)) {
    state.SkipWithError("tarvik-sim did not start");
    return;
  }
  run_battery_loop(state, kind + ":" + sim.first_line(), true, no_reply_first);
  sim.stop();
}

void BM_BatteryInProcessSim(benchmark::State& state) {
  run_battery_loop(state, "sim", false);
  state.counters["target_ns"] = 150;
}

// Round trips through the driver to tarvik-sim, each followed by a bare echo
// on the same medium, so a load that comes and goes on the machine weighs on
// both sides alike. The ratio is that of the two medians (a round trip that
// the scheduler held up says nothing of either side); blocks of them show
// the spread.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Pins this thread to the processor it runs on and the two servers to the
// next one it may use; puts this thread's mask back at the end.
class PinnedPair {
 public:
  PinnedPair(pid_t first, pid_t second) {
    if (::sched_getaffinity(0, sizeof old_, &old_) != 0) return;
    const int here = ::sched_getcpu();
    int there = -1;
    for (int cpu = 1; cpu < CPU_SETSIZE && there < 0; ++cpu)
      if (CPU_ISSET((here + cpu) % CPU_SETSIZE, &old_)) there = (here + cpu) % CPU_SETSIZE;
    if (here < 0 || there < 0) return;
    cpu_set_t mine, theirs;
    CPU_ZERO(&mine);
    CPU_ZERO(&theirs);
    CPU_SET(here, &mine);
    CPU_SET(there, &theirs);
    ::sched_setaffinity(first, sizeof theirs, &theirs);
    ::sched_setaffinity(second, sizeof theirs, &theirs);
    pinned_ = ::sched_setaffinity(0, sizeof mine, &mine) == 0;
  }
  ~PinnedPair() {
    if (pinned_) ::sched_setaffinity(0, sizeof old_, &old_);
  }
  PinnedPair(const PinnedPair&) = delete;
  PinnedPair& operator=(const PinnedPair&) = delete;

 private:
  cpu_set_t old_{};
  bool pinned_ = false;
};

void run_against_bare_echo(benchmark::State& state, bool tcp, double target_ratio) {
  using Clock = std::chrono::steady_clock;
  const int kBlock = bench_support::brief_run() ? 5 : 500;
  SimProcess sim;
  bench_support::BareEcho bare;
  const std::vector<std::string> args =
      tcp ? std::vector<std::string>{"--listen", "127.0.0.1:0"} : std::vector<std::string>{"--pty"};
  if (!sim.start(std::string(TARVIK_BUILD_DIR) + "/tarvik-sim", args) || !(tcp ? bare.start_tcp() : bare.start_pty())) {
    state.SkipWithError("the sim or the bare echo did not start");
    return;
  }
  // Both servers on one processor, this client on another: where the
  // scheduler puts the three would otherwise decide the figures (a wake-up
  // across processors costs more than one on the same).
  const PinnedPair pinned(sim.pid(), bare.pid());
  ScopedEnv listed("TARVIK_BRICKS", (tcp ? "tcp:" : "serial:") + sim.first_line());
  BrickConnection link;
  link_init(link);
  link.context = &bench_context();
  if (!link_open_usb_bt(link)) {
    state.SkipWithError("the brick could not be opened");
    return;
  }
  std::vector<double> driver_all, bare_all, block_ratios;
  for (auto _ : state) {
    std::vector<double> driver_block, bare_block;
    for (int i = 0; i < kBlock; ++i) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(brick_battery_level(link));
      const auto t1 = Clock::now();
      if (!bare.round_trip()) state.SkipWithError("the bare echo failed");
      const auto t2 = Clock::now();
      driver_block.push_back(std::chrono::duration<double>(t1 - t0).count());
      bare_block.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const double driver = median_of(driver_block);
    state.SetIterationTime(driver);
    block_ratios.push_back(driver / median_of(bare_block));
    driver_all.insert(driver_all.end(), driver_block.begin(), driver_block.end());
    bare_all.insert(bare_all.end(), bare_block.begin(), bare_block.end());
  }
  if (status_fatal(link.status)) state.SkipWithError("a round trip failed");
  link_close(link);
  sim.stop();
  std::sort(block_ratios.begin(), block_ratios.end());
  state.counters["driver_us"] = median_of(driver_all) * 1e6;
  state.counters["bare_us"] = median_of(bare_all) * 1e6;
  state.counters["ratio_to_bare"] = median_of(driver_all) / median_of(bare_all);
  state.counters["ratio_block_min"] = block_ratios.front();
  state.counters["ratio_block_max"] = block_ratios.back();
  state.counters["ratio_target"] = target_ratio;
}

void BM_BatteryOverPtyVsBareEcho(benchmark::State& state) { run_against_bare_echo(state, false, 1.10); }
void BM_BatteryOverTcpVsBareEcho(benchmark::State& state) { run_against_bare_echo(state, true, 1.05); }

void BM_KeepAliveThenBatteryOverTcp(benchmark::State& state) {
  run_against_sim_process(state, {"--listen", "127.0.0.1:0"}, "tcp", true);
}

}  // namespace

BENCHMARK(BM_BatteryInProcessSim);
BENCHMARK(BM_BatteryOverPtyVsBareEcho)->Iterations(bench_support::iterations(20))->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatteryOverTcpVsBareEcho)->Iterations(bench_support::iterations(20))->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeepAliveThenBatteryOverTcp)->UseRealTime();
