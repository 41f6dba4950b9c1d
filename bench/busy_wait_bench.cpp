// How exactly busy_wait_ms ends its waits and what they cost, and how long a
// drive or a turn lasts as the simulated brick sees it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "brief_run.h"

#include "commands/busy_wait.h"
#include "interpreter/command_table.h"
#include "session/console_state.h"
#include "sim/sim_brick.h"
#include "sim_medium/sim_transport.h"

namespace {

using Clock = std::chrono::steady_clock;

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// Processor share allowed for a wait of n ms (0 where no target is set).
double cpu_target_pct(int n) {
  switch (n) {
    case 10: return 2.0;
    case 40: return 0.5;
    case 1000: return 0.1;
    default: return 0;
  }
}

// What a program's driver context learns, one for every wait of this run,
// as one program's waits of every length share it.
WakeMargins& run_margins() {
  static WakeMargins margins;
  return margins;
}

// Each wait starts right after a tick of the millisecond clock, so it should
// end n+1 ms later; the overshoot is how much later than that it ends. The
// baseline is a plain absolute sleep to the same instant, measured alongside:
// the ratio of the overshoots shows what the spin margin buys.
void measure_wait(benchmark::State& state, int n, bool plain_sleep) {
  std::vector<double> overshoot_ms;
  double cpu_ms = 0;
  double wall_ms = 0;
  for (auto _ : state) {
    const int64_t before = process_clock_ms();
    while (process_clock_ms() == before) {
    }
    const Clock::time_point t0 = Clock::now();
    const double cpu0 = thread_cpu_ms();
    if (plain_sleep) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(n + 1));
    } else {
      busy_wait_ms(n, nullptr, &run_margins());
    }
    const double cpu1 = thread_cpu_ms();
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    state.SetIterationTime(elapsed / 1e3);
    overshoot_ms.push_back(elapsed - (n + 1));
    cpu_ms += cpu1 - cpu0;
    wall_ms += elapsed;
  }
  const double cpu_pct = 100.0 * cpu_ms / wall_ms;
  state.counters["overshoot_median_us"] = median(overshoot_ms) * 1e3;
  state.counters["overshoot_p99_us"] = percentile(overshoot_ms, 0.99) * 1e3;
  state.counters["cpu_share_pct"] = cpu_pct;
  if (!plain_sleep && cpu_target_pct(n) > 0) state.counters["cpu_share_of_target"] = cpu_pct / cpu_target_pct(n);
}

void BM_BusyWait(benchmark::State& state) { measure_wait(state, static_cast<int>(state.range(0)), false); }
void BM_PlainAbsoluteSleep(benchmark::State& state) { measure_wait(state, static_cast<int>(state.range(0)), true); }

BENCHMARK(BM_BusyWait)->Arg(0)->Iterations(bench_support::iterations(500))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyWait)->Arg(1)->Iterations(bench_support::iterations(500))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyWait)->Arg(10)->Iterations(bench_support::iterations(200))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAbsoluteSleep)->Arg(10)->Iterations(bench_support::iterations(200))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyWait)->Arg(40)->Iterations(bench_support::iterations(100))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyWait)->Arg(1000)->Iterations(bench_support::iterations(8))->UseManualTime()->Unit(benchmark::kMillisecond);

// The console's record with an in-process simulated brick on its link, the
// console's streams swapped for strings.
struct SimConsole {
  sim::SimBrick brick;
  std::istringstream in;
  std::ostringstream out;
  std::streambuf* old_in;
  std::streambuf* old_out;

  SimConsole() : old_in(std::cin.rdbuf(in.rdbuf())), old_out(std::cout.rdbuf(out.rdbuf())) {
    sim::SimConfig config;
    config.keep_log = true;  // output_time reads it
    sim::sim_init(brick, config);
    console_state = ConsoleState{};
    console_state.left_port = OUT_B;
    console_state.right_port = OUT_C;
    console_state.link.device = new brickdrv::DriverDevice(sim_medium::make_sim_transport(brick), "SIM::NXT");
  }
  ~SimConsole() {
    link_close(console_state.link);
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    sim::sim_release(brick);
  }

  void run(const std::string& line, const std::string& answers) {
    in.str(answers);
    in.clear();
    brick.log.clear();
    ConsoleRoutines no_screen;
    run_command(line, no_screen);
  }

  // Brick time of the index-th SETOUTPUTSTATE that starts (or stops) a motor.
  double output_time(bool start, int index) const {
    for (const sim::TelegramRecord& r : brick.log) {
      if (r.received && r.bytes.size() >= 5 && r.bytes[1] == wire::kSetOutputState &&
          ((r.bytes[4] & wire::kMotorOn) != 0) == start && index-- == 0)
        return r.t_ms;
    }
    return -1;
  }
};

// "Forward();" with 1000 ms: from the second start telegram to the first stop.
// A typed command starts anywhere within a millisecond of the clock, so each
// run begins at a different point of one (an argument of 0 starts them all
// right after a tick, the latest end the wait can have).
void BM_ForwardDriveAsTheBrickSeesIt(benchmark::State& state) {
  SimConsole console;
  const bool spread = state.range(0) != 0;
  std::vector<double> run_ms;
  int phase_us = 0;
  for (auto _ : state) {
    busy_wait_ms(0);
    if (spread) {
      phase_us = (phase_us + 137) % 1000;
      const Clock::time_point until = Clock::now() + std::chrono::microseconds(phase_us);
      while (Clock::now() < until) {
      }
    }
    console.run("Forward();", "50\n1000\n");
    const double ms = console.output_time(false, 0) - console.output_time(true, 1);
    run_ms.push_back(ms);
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["run_min_ms"] = *std::min_element(run_ms.begin(), run_ms.end());
  state.counters["run_median_ms"] = median(run_ms);
  state.counters["run_max_ms"] = *std::max_element(run_ms.begin(), run_ms.end());
}
BENCHMARK(BM_ForwardDriveAsTheBrickSeesIt)->Arg(0)->Arg(1)->Iterations(bench_support::iterations(8))->UseManualTime()->Unit(benchmark::kMillisecond);

// "TurnLeft();" with an angle: from the start telegram to the stop.
void BM_TurnAsTheBrickSeesIt(benchmark::State& state) {
  SimConsole console;
  const std::string angle = std::to_string(state.range(0)) + "\n";
  std::vector<double> run_ms;
  for (auto _ : state) {
    console.run("TurnLeft();", angle);
    const double ms = console.output_time(false, 0) - console.output_time(true, 0);
    run_ms.push_back(ms);
    state.SetIterationTime(ms / 1e3);
  }
  state.counters["turn_ms"] = console_state.turn_ms;
  state.counters["run_median_ms"] = median(run_ms);
  state.counters["run_max_ms"] = *std::max_element(run_ms.begin(), run_ms.end());
}
BENCHMARK(BM_TurnAsTheBrickSeesIt)
    ->Arg(90)->Arg(0)->Arg(45)->Arg(180)->Arg(360)->Arg(-36)->Arg(-100)
    ->Iterations(bench_support::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
