// The library's sensor readings against the link's own limit, in the same
// run: readings per second through SensorReader as a share of battery
// queries per second (one exchange each) on the same link, over tarvik-sim
// with 30 ms of latency and over its Bluetooth-like link (turn-around,
// paced by the library); the console's continuous reader beside it; and the
// telegrams a reading costs on a pseudo-terminal and over TCP, counted in
// the simulator's log.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands/brick_commands.h"
#include "commands/sensor_reader.h"
#include "commands/ultrasonic_sensor.h"
#include "driver/driver_context.h"
#include "driver/search_report.h"
#include "link/brick_connection.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::SimProcess;

constexpr int kSonarPort = 3;
constexpr int kTouchPort = 0;
constexpr int kRounds = 20;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// tarvik-sim with args, opened through a context of its own; entry_prefix
// "tcp" or "serial" (a pseudo-terminal); gap_ms paces the library's side.
struct SimBrick {
  SimProcess sim;
  brickdrv::DriverContext context;
  BrickConnection link;
  bool open = false;
  SimBrick(std::vector<std::string> args, bool pty, int gap_ms) : context(brickdrv::Settings{}) {
    const std::vector<std::string> serve =
        pty ? std::vector<std::string>{"--pty"} : std::vector<std::string>{"--listen", "127.0.0.1:0"};
    args.insert(args.begin(), serve.begin(), serve.end());
    if (!sim.start(testing_support::tarvik_sim_path(), args)) return;
    brickdrv::Settings settings;
    settings.bricks = (pty ? "serial:" : "tcp:") + sim.first_line();
    settings.bt_gap_ms = gap_ms;
    context.set_settings(settings);
    link_init(link);
    link.context = &context;
    open = link_open_first(link, brickdrv::SearchRequest{});
  }
  ~SimBrick() {
    link_close(link);
    sim.stop();
  }
  // Why there is nothing to measure, for the benchmark's error.
  std::string why_not_ready() const {
    if (open) return "setting the sensors up failed: status " + std::to_string(link.status.code);
    const std::string reasons = brickdrv::search_report_lines(link.search_report);
    return "no simulated brick" + (reasons.empty() ? std::string() : ": " + reasons);
  }
};

// Seconds spent in read, added to total: each kind is timed a call at a
// time, the kinds taking turns, so a machine that slows down meanwhile
// slows them all alike.
template <typename Read>
void timed(double& total, Read read) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(read());
  total += seconds_since(start);
}

// args: 0 for --latency 30, 1 for --link bt.
void BM_SensorReadingsShareOfTheLink(benchmark::State& state) {
  const bool radio = state.range(0) == 1;
  SimBrick brick(radio ? std::vector<std::string>{"--link", "bt"} : std::vector<std::string>{"--latency", "30"}, false,
                 radio ? 30 : 0);
  SensorReader reader;
  if (!brick.open || !reader.set_up(brick.link, kSonarPort, kSensorKindLowSpeed) ||
      !reader.set_up(brick.link, kTouchPort, kSensorKindTouch)) {
    state.SkipWithError(brick.why_not_ready().c_str());
    return;
  }
  BrickConnection& link = brick.link;
  double exchange_s = 0, sonar_s = 0, touch_s = 0, console_s = 0;  // time for kRounds of each
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      timed(exchange_s, [&] { return brick_battery_level(link); });
      timed(sonar_s, [&] { return reader.read_ultrasonic(link, kSonarPort); });
      timed(touch_s, [&] { return reader.read_scaled(link, kTouchPort); });
      timed(console_s, [&] { return sonar_read_continuous(link, kSonarPort); });
    }
  }
  const double exchanges = kRounds / exchange_s;
  const double sonar = kRounds / sonar_s, touch = kRounds / touch_s, console_sonar = kRounds / console_s;
  if (!status_ok(link.status)) state.SkipWithError("a reading failed");
  state.counters["exchanges_per_s"] = exchanges;
  state.counters["sonar_share"] = sonar / exchanges;
  state.counters["touch_share"] = touch / exchanges;
  state.counters["console_sonar_share"] = console_sonar / exchanges;
}

std::size_t log_lines(const std::string& path) {
  const std::string text = testing_support::read_file(path);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

// args: 0 over TCP, 1 on a pseudo-terminal. Every telegram either way is a
// line of the simulator's log.
void BM_SonarTelegramsPerReading(benchmark::State& state) {
  const std::string log = testing_support::make_temp_dir() + "/sim.log";
  SimBrick brick({"--log", log}, state.range(0) == 1, 0);
  SensorReader reader;
  if (!brick.open || !reader.set_up(brick.link, kSonarPort, kSensorKindLowSpeed)) {
    state.SkipWithError(brick.why_not_ready().c_str());
    return;
  }
  double library = 0, console = 0;
  for (auto _ : state) {
    std::size_t before = log_lines(log);
    for (int i = 0; i < kRounds; ++i) reader.read_ultrasonic(brick.link, kSonarPort);
    library = static_cast<double>(log_lines(log) - before) / kRounds;
    before = log_lines(log);
    for (int i = 0; i < kRounds; ++i) sonar_read_continuous(brick.link, kSonarPort);
    console = static_cast<double>(log_lines(log) - before) / kRounds;
  }
  if (!status_ok(brick.link.status)) state.SkipWithError("a reading failed");
  state.counters["telegrams_per_reading"] = library;
  state.counters["console_telegrams_per_reading"] = console;
}

BENCHMARK(BM_SensorReadingsShareOfTheLink)->ArgName("bt")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SonarTelegramsPerReading)->ArgName("pty")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
