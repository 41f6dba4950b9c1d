// tarvik upload and tarvik download of a 64 KiB file, as the subcommands run
// them (search, open, checks, the transfer in pieces, close): against the
// simulated brick in this process and over the Bluetooth framing to a
// tarvik-sim child on a pseudo-terminal. `tarvik list` on the same brick is
// the baseline: what every subcommand pays before its own work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "tests/support/sim_process.h"
#include "tools/file_tools.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::SimProcess;

constexpr std::size_t kFileBytes = 64 * 1024;

enum class Job { kUpload, kDownload, kList };

// A folder with the file to upload, and room for the downloaded one.
struct Workspace {
  std::string dir;
  Workspace() {
    char pattern[] = "/tmp/tarvik-bench-XXXXXX";
    dir = ::mkdtemp(pattern) ? pattern : "/tmp";
    std::ofstream out(dir + "/Bench.dat", std::ios::binary);
    for (std::size_t i = 0; i < kFileBytes; ++i) out.put(static_cast<char>(i * 13));
  }
  ~Workspace() {
    std::remove((dir + "/Bench.dat").c_str());
    std::remove((dir + "/back/Bench.dat").c_str());
    ::rmdir((dir + "/back").c_str());
    ::rmdir(dir.c_str());
  }
};

void run_job(benchmark::State& state, const std::string& bricks, Job job) {
  ScopedEnv listed("TARVIK_BRICKS", bricks);
  Workspace work;
  const std::string back = work.dir + "/back";
  ::mkdir(back.c_str(), 0700);
  ToolRun run;
  run.context = tool_context();  // the brick list set above
  run.quiet = true;
  run.command = "bench";
  if (tool_upload(run, {work.dir + "/Bench.dat"}, "", true) != kToolOk) {
    state.SkipWithError("the first upload failed");
    return;
  }
  for (auto _ : state) {
    int result = kToolOk;
    switch (job) {
      case Job::kUpload: result = tool_upload(run, {work.dir + "/Bench.dat"}, "", true); break;
      case Job::kDownload: result = tool_download(run, {"Bench.dat"}, back, true); break;
      case Job::kList: {
        // list writes its lines to standard output; the baseline keeps them out of the report.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
        result = tool_list(run, "Bench.dat");
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        break;
      }
    }
    if (result != kToolOk) {
      state.SkipWithError("a run failed");
      return;
    }
  }
  if (job != Job::kList) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void over_pty(benchmark::State& state, Job job) {
  SimProcess sim;
  if (!sim.start(std::string(TARVIK_BUILD_DIR) + "/tarvik-sim", {"--pty"})) {
    state.SkipWithError("tarvik-sim did not start");
    return;
  }
  run_job(state, "serial:" + sim.first_line(), job);
  sim.stop();
}

void BM_ToolUploadInProcess(benchmark::State& state) { run_job(state, "sim", Job::kUpload); }
void BM_ToolDownloadInProcess(benchmark::State& state) { run_job(state, "sim", Job::kDownload); }
void BM_ToolListInProcess(benchmark::State& state) { run_job(state, "sim", Job::kList); }
void BM_ToolUploadOverPty(benchmark::State& state) { over_pty(state, Job::kUpload); }
void BM_ToolDownloadOverPty(benchmark::State& state) { over_pty(state, Job::kDownload); }
void BM_ToolListOverPty(benchmark::State& state) { over_pty(state, Job::kList); }

}  // namespace

BENCHMARK(BM_ToolListInProcess)->UseRealTime();
BENCHMARK(BM_ToolUploadInProcess)->UseRealTime();
BENCHMARK(BM_ToolDownloadInProcess)->UseRealTime();
BENCHMARK(BM_ToolListOverPty)->UseRealTime();
BENCHMARK(BM_ToolUploadOverPty)->UseRealTime();
BENCHMARK(BM_ToolDownloadOverPty)->UseRealTime();
