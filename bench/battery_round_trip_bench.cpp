// One brick_battery_level round trip: command out, reply back, decoded.
// Against the simulated brick in this process, and over the Bluetooth
// framing to a tarvik-sim child on a pseudo-terminal and on a TCP port.
#include <benchmark/benchmark.h>

#include <string>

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

void BM_BatteryInProcessSim(benchmark::State& state) { run_battery_loop(state, "sim", false); }

void BM_BatteryOverPty(benchmark::State& state) { run_against_sim_process(state, {"--pty"}, "serial"); }

void BM_BatteryOverTcp(benchmark::State& state) {
  run_against_sim_process(state, {"--listen", "127.0.0.1:0"}, "tcp");
}

void BM_KeepAliveThenBatteryOverTcp(benchmark::State& state) {
  run_against_sim_process(state, {"--listen", "127.0.0.1:0"}, "tcp", true);
}

}  // namespace

BENCHMARK(BM_BatteryInProcessSim);
BENCHMARK(BM_BatteryOverPty)->UseRealTime();
BENCHMARK(BM_BatteryOverTcp)->UseRealTime();
BENCHMARK(BM_KeepAliveThenBatteryOverTcp)->UseRealTime();
