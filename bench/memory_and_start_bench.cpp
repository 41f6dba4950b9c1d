// What the programs hold after many commands, against what they held after
// the first thousand, and how soon the console shows its first menu text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_context.h"
#include "brief_run.h"

#include "commands/brick_commands.h"
#include "link/brick_connection.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::run_program;
using testing_support::ScopedEnv;
using testing_support::SimProcess;

// A brief run gives a tenth of the commands only to see that the runs work.
const long kFirstCommands = bench_support::brief_run() ? 10 : 1000;
const long kAllCommands = bench_support::brief_run() ? 20 : 100000;
constexpr double kGrowthTargetKib = 256;

const std::string kBluetoothSetUp = "1\nn\n0 1 2 0 1 2 3\n";

// Peak memory of a console run with the built-in brick that gives `commands`
// status reports (each a handful of round trips), in KiB.
long console_peak_kib(long commands) {
  std::string input = kBluetoothSetUp;
  for (long i = 0; i < commands; ++i) input += "GetStatus();\n";
  ProgramOptions options;
  options.args = {testing_support::tarvik_path()};
  options.env["TARVIK_BRICKS"] = "sim";
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG", "TARVIK_SIM_LATENCY_MS"};
  options.time_limit_s = 300;
  const ProgramRun run = run_program(std::string(TARVIK_BUILD_DIR) + "/peak-memory", input, options);
  long peak = 0;
  const std::size_t at = run.err.rfind("peak_rss_kb=");
  if (run.exit_code == 0 && at != std::string::npos) std::sscanf(run.err.c_str() + at, "peak_rss_kb=%ld", &peak);
  return peak;
}

void BM_ConsoleMemoryOverCommands(benchmark::State& state) {
  long first = 0;
  long all = 0;
  for (auto _ : state) {
    first = console_peak_kib(kFirstCommands);
    all = console_peak_kib(kAllCommands);
  }
  if (first == 0 || all == 0) state.SkipWithError("a console run failed");
  state.counters["peak_kib_1000"] = static_cast<double>(first);
  state.counters["peak_kib_100000"] = static_cast<double>(all);
  state.counters["growth_kib"] = static_cast<double>(all - first);
  state.counters["growth_of_target"] = static_cast<double>(all - first) / kGrowthTargetKib;
}
BENCHMARK(BM_ConsoleMemoryOverCommands)->Iterations(bench_support::iterations(1))->Unit(benchmark::kSecond);

// Resident size of a running process from /proc, in KiB.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_SimProcessMemoryOverCommands(benchmark::State& state) {
  SimProcess sim;
  if (!sim.start(testing_support::tarvik_sim_path(), {"--pty"})) {
    state.SkipWithError("tarvik-sim did not start");
    return;
  }
  ScopedEnv listed("TARVIK_BRICKS", "serial:" + sim.first_line());
  BrickConnection link;
  link_init(link);
  link.context = &bench_context();
  if (!link_open_usb_bt(link)) {
    state.SkipWithError("the brick could not be opened");
    return;
  }
  long first = 0;
  long all = 0;
  for (auto _ : state) {
    for (long i = 0; i < kFirstCommands; ++i) brick_battery_level(link);
    first = resident_kib(sim.pid());
    for (long i = kFirstCommands; i < kAllCommands; ++i) brick_battery_level(link);
    all = resident_kib(sim.pid());
  }
  if (status_fatal(link.status)) state.SkipWithError("a round trip failed");
  link_close(link);
  state.counters["rss_kib_1000"] = static_cast<double>(first);
  state.counters["rss_kib_100000"] = static_cast<double>(all);
  state.counters["growth_kib"] = static_cast<double>(all - first);
  state.counters["growth_of_target"] = static_cast<double>(all - first) / kGrowthTargetKib;
}
BENCHMARK(BM_SimProcessMemoryOverCommands)->Iterations(bench_support::iterations(1))->Unit(benchmark::kSecond);

// From the start of the console to the first text of its menu on standard
// output, with the built-in brick; the target is 20 ms.
void BM_StartUpToFirstMenuText(benchmark::State& state) {
  ProgramOptions options;
  options.env["TARVIK_BRICKS"] = "sim";
  options.time_limit_s = 10;
  double worst_ms = 0;
  for (auto _ : state) {
    // The end of input right after the menu: the run lasts as long as the
    // start-up and the farewell, an upper bound of the time to the menu.
    const ProgramRun run = run_program(testing_support::tarvik_path(), "", options);
    if (run.out.empty()) state.SkipWithError("no menu text");
    state.SetIterationTime(run.seconds);
    worst_ms = std::max(worst_ms, run.seconds * 1e3);
  }
  state.counters["worst_ms"] = worst_ms;
  state.counters["target_ms"] = 20;
}
BENCHMARK(BM_StartUpToFirstMenuText)->Iterations(bench_support::iterations(20))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
