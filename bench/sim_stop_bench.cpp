// How soon tarvik-sim ends on SIGTERM with 500 of its live page's event
// streams open, against the same simulator with none open, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_peer.h"
#include "tests/support/run_program.h"
#include "tests/support/sim_process.h"

namespace {

using testing_support::HttpPeer;
using testing_support::SimProcess;

// Milliseconds from SIGTERM to the end of a simulator with `streams` event
// streams open and fed; negative when it did not come to that.
double sigterm_ms(int streams) {
  SimProcess sim;
  if (!sim.start(testing_support::tarvik_sim_path(), {"--pty", "--http", "127.0.0.1:0"}) ||
      !sim.wait_for_lines(1, 10000))
    return -1;
  const std::string url = sim.output().substr(0, sim.output().find('\n'));
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  std::vector<std::unique_ptr<HttpPeer>> open;
  for (int i = 0; i < streams; ++i) {
    open.push_back(std::make_unique<HttpPeer>(port));
    if (!open.back()->send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return -1;
  }
  for (const auto& s : open)
    if (!s->read_until("\n\ndata: ", 20000)) return -1;
  const auto asked = std::chrono::steady_clock::now();
  sim.send_signal(SIGTERM);
  int exit_code = -1;
  if (!sim.exited_within(20000, exit_code) || exit_code != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
}

void BM_SimSigtermWithEventStreams(benchmark::State& state) {
  double idle = 0, busy = 0;
  for (auto _ : state) {
    idle = sigterm_ms(0);
    busy = sigterm_ms(500);
  }
  if (idle < 0 || busy < 0) {
    state.SkipWithError("a simulator did not start, serve its streams or end");
    return;
  }
  state.counters["sigterm_ms_no_streams"] = idle;
  state.counters["sigterm_ms_500_streams"] = busy;
  state.counters["ratio_to_no_streams"] = busy / idle;
}
BENCHMARK(BM_SimSigtermWithEventStreams)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
