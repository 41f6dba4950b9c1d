// What the sensor polling commands cost: wall time per reading and the share
// of a processor the whole process uses while a poll runs, against the
// in-process simulated brick opened as the console opens it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "bench_context.h"
#include "brief_run.h"

#include "interpreter/light_log_command.h"
#include "interpreter/sensor_commands.h"
#include "session/console_state.h"

namespace {

// A second per reading: a brief run takes one.
const int kReadings = bench_support::brief_run() ? 1 : 3;

double process_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool ensure_connection() {
  if (link_is_open(console_state.link)) return true;
  setenv("TARVIK_BRICKS", "sim", 1);
  console_state.link.context = &bench_context();
  return link_open_usb(console_state.link);
}

// Runs one command with its answers on standard input and its console text
// thrown away; reports seconds per reading and processor use in percent.
void run_poll(benchmark::State& state, void (*command)(), const std::string& answers, int readings = kReadings) {
  if (!ensure_connection()) {
    state.SkipWithError("no simulated brick");
    return;
  }
  console_state.touch_port = 0;
  console_state.sound_port = 1;
  console_state.light_port = 2;
  console_state.sonar_port = 3;
  double wall_s = 0;
  double cpu_s = 0;
  double latest_end_s = 0;
  for (auto _ : state) {
    std::istringstream input(answers);
    std::ostringstream output;
    auto* old_in = std::cin.rdbuf(input.rdbuf());
    auto* old_out = std::cout.rdbuf(output.rdbuf());
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_s();
    command();
    cpu_s += process_cpu_s() - cpu0;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    wall_s += elapsed;
    latest_end_s = std::max(latest_end_s, elapsed);
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    state.SetIterationTime(elapsed);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["s_per_reading"] = wall_s / (iterations * readings);
  state.counters["cpu_percent"] = 100.0 * cpu_s / wall_s;
  // The schedule's end is `readings` seconds after the first reading; the
  // set-up before it counts here too, so this is an upper bound of the drift.
  state.counters["end_past_schedule_ms"] = (latest_end_s - readings) * 1e3;
}

const std::string kSeconds = std::to_string(kReadings) + "\n";

void BM_GetLight(benchmark::State& state) { run_poll(state, get_light_command, "1\n" + kSeconds); }
void BM_GetTouch(benchmark::State& state) { run_poll(state, get_touch_command, kSeconds); }
void BM_GetSound(benchmark::State& state) { run_poll(state, get_sound_command, kSeconds); }
void BM_GetSonar(benchmark::State& state) { run_poll(state, get_sonar_command, kSeconds); }
// A minute of sonar readings, the slowest kind: the end must not drift from
// 60 s after the first by more than 2 ms.
void BM_GetSonarSixtyReadings(benchmark::State& state) {
  const int readings = bench_support::brief_run() ? 1 : 60;
  run_poll(state, get_sonar_command, std::to_string(readings) + "\n", readings);
}

void BM_SaveLight(benchmark::State& state) {
  // light.log goes to a folder of its own, not the one the benchmark runs in.
  const auto folder = std::filesystem::temp_directory_path() / ("tarvik-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  run_poll(state, save_light_command, "2\n" + kSeconds);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

#define POLL_BENCHMARK(name) BENCHMARK(name)->Iterations(bench_support::iterations(2))->UseManualTime()->Unit(benchmark::kSecond)

POLL_BENCHMARK(BM_GetLight);
POLL_BENCHMARK(BM_GetTouch);
POLL_BENCHMARK(BM_GetSound);
POLL_BENCHMARK(BM_GetSonar);
POLL_BENCHMARK(BM_SaveLight);
BENCHMARK(BM_GetSonarSixtyReadings)->Iterations(bench_support::iterations(1))->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
