// `tarvik upload` and `tarvik download` (the built program: start-up,
// search, open, the transfer, close) of 64 KiB over a link that answers
// like Bluetooth (tarvik-sim --latency 30 on a pseudo-terminal; 4 KiB for
// a download, which waits out a round trip per 58 bytes), against a
// program on the library doing the same job in the same run: open the brick
// by where it is, one Brick::upload or Brick::download call, close. The ratio is
// the tool's time over the library's (target 1.05); the library's transfer
// call alone is shown beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <tarvik/tarvik.h>

#include "brief_run.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::SimProcess;

constexpr int kLatencyMs = 30;
constexpr const char* kName = "Bench.dat";
// A brief run moves a few pieces only. A download waits for every one of
// its 58-byte replies (a round trip each), so it moves less.
const std::size_t kUploadBytes = bench_support::brief_run() ? 4 * 1024 : 64 * 1024;
const std::size_t kDownloadBytes = bench_support::brief_run() ? 1024 : 4 * 1024;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> payload(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return bytes;
}

// The slow brick, the file to upload and a folder for the downloaded one.
struct SlowBrick {
  SimProcess sim;
  std::string path;  // the pseudo-terminal
  std::string dir = testing_support::make_temp_dir();
  std::vector<uint8_t> bytes;
  tarvik::Context context;
  bool ready = false;

  explicit SlowBrick(std::size_t n) : bytes(payload(n)) {
    std::ofstream(dir + "/" + kName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ::mkdir((dir + "/back").c_str(), 0700);
    ready = sim.start(testing_support::tarvik_sim_path(), {"--pty", "--latency", std::to_string(kLatencyMs)});
    path = sim.first_line();
  }
  ~SlowBrick() {
    sim.stop();
    std::remove((dir + "/back/" + kName).c_str());
    ::rmdir((dir + "/back").c_str());
    std::remove((dir + "/" + kName).c_str());
    ::rmdir(dir.c_str());
  }

  tarvik::Result<tarvik::Brick> open() { return tarvik::Brick::open(context, tarvik::Serial{path}); }

  // Outside the timing: the brick without the file, or with it.
  bool prepare(bool with_file) {
    auto brick = open();
    if (!brick) return false;
    (void)brick.value().remove(kName);  // absent already is fine
    return !with_file || brick.value().upload(kName, bytes);
  }

  // The tool run as a user runs it; its time, or a negative one on failure.
  double tool(const std::vector<std::string>& args) {
    testing_support::ProgramOptions options;
    options.args = args;
    options.env["TARVIK_BRICKS"] = "serial:" + path;
    options.unset_env = {"TARVIK_TRACE", "TARVIK_BT_GAP_MS"};
    options.working_dir = dir;
    const auto start = Clock::now();
    const testing_support::ProgramRun run = testing_support::run_program(testing_support::tarvik_path(), "", options);
    const double took = seconds_since(start);
    return run.exit_code == 0 ? took : -1;
  }
};

// A program on the library: open by place, the one call, close. Its time
// (and the call's alone in call_s), or a negative one on failure.
template <typename Call>
double library(SlowBrick& brick, Call call, double& call_s) {
  const auto start = Clock::now();
  auto opened = brick.open();
  const auto call_start = Clock::now();
  const bool ok = opened && call(opened.value());
  call_s = seconds_since(call_start);
  if (opened) opened.value().close();
  return ok ? seconds_since(start) : -1;
}

void report(benchmark::State& state, double tool_s, double library_s, double call_s) {
  state.counters["tool_s"] = tool_s;
  state.counters["library_s"] = library_s;
  state.counters["library_call_s"] = call_s;
  state.counters["ratio"] = tool_s / library_s;
  state.counters["ratio_target"] = 1.05;
}

void BM_ToolUploadAtLatency30VsLibrary(benchmark::State& state) {
  SlowBrick brick(kUploadBytes);
  if (!brick.ready) {
    state.SkipWithError("tarvik-sim did not start");
    return;
  }
  double tool_s = 0, library_s = 0, call_s = 0;
  for (auto _ : state) {
    if (!brick.prepare(false) || (tool_s = brick.tool({"upload", kName, "--quiet"})) < 0) {
      state.SkipWithError("the tool's upload failed");
      return;
    }
    if (!brick.prepare(false)) {
      state.SkipWithError("the file could not be removed");
      return;
    }
    const auto upload = [&brick](tarvik::Brick& opened) { return bool(opened.upload(kName, brick.bytes)); };
    if ((library_s = library(brick, upload, call_s)) < 0) {
      state.SkipWithError("the library's upload failed");
      return;
    }
    state.SetIterationTime(tool_s);
  }
  report(state, tool_s, library_s, call_s);
}
BENCHMARK(BM_ToolUploadAtLatency30VsLibrary)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ToolDownloadAtLatency30VsLibrary(benchmark::State& state) {
  SlowBrick brick(kDownloadBytes);
  if (!brick.ready || !brick.prepare(true)) {
    state.SkipWithError("tarvik-sim did not start or take the file");
    return;
  }
  double tool_s = 0, library_s = 0, call_s = 0;
  for (auto _ : state) {
    if ((tool_s = brick.tool({"download", kName, "--to", "back", "--force", "--quiet"})) < 0) {
      state.SkipWithError("the tool's download failed");
      return;
    }
    const auto download = [](tarvik::Brick& opened) { return bool(opened.download(kName)); };
    if ((library_s = library(brick, download, call_s)) < 0) {
      state.SkipWithError("the library's download failed");
      return;
    }
    state.SetIterationTime(tool_s);
  }
  report(state, tool_s, library_s, call_s);
}
BENCHMARK(BM_ToolDownloadAtLatency30VsLibrary)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
