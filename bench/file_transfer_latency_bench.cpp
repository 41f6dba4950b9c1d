// File transfers over a link that answers like Bluetooth: tarvik-sim with
// --latency 30 on a pseudo-terminal. An upload through the library, whose
// pieces flow without waiting for a reply each, against one reply per piece
// sent the same way in the same run; a download, which needs every reply,
// against its pieces' count times one round trip measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_context.h"
#include "brief_run.h"

#include "commands/brick_commands.h"
#include "driver/driver_device.h"
#include "files/brick_file.h"
#include "link/brick_connection.h"
#include "protocol/system_layouts.h"
#include "tests/support/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ScopedEnv;
using testing_support::SimProcess;

constexpr int kLatencyMs = 30;
// A brief run moves a few pieces only.
const int32_t kUploadBytes = bench_support::brief_run() ? 4 * 1024 : 64 * 1024;
const int32_t kDownloadBytes = bench_support::brief_run() ? 1024 : 16 * 1024;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> payload(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return bytes;
}

// A brick with the latency on a pseudo-terminal, opened as a Bluetooth brick.
struct SlowBrick {
  SimProcess sim;
  BrickConnection link;
  bool open = false;
  SlowBrick() {
    if (!sim.start(std::string(TARVIK_BUILD_DIR) + "/tarvik-sim", {"--pty", "--latency", std::to_string(kLatencyMs)}))
      return;
    ScopedEnv listed("TARVIK_BRICKS", "serial:" + sim.first_line());
    link_init(link);
    link.context = &bench_context();
    open = link_open_usb_bt(link);
  }
  ~SlowBrick() {
    link_close(link);
    sim.stop();
  }
};

// The library's upload: open, one file_write of everything, close.
bool upload_pipelined(BrickConnection& link, const char* name, const std::vector<uint8_t>& data) {
  BrickFile file;
  if (file_create(link, name, file) != 0) return false;
  bool ok = file_open(file, kFileWrite, static_cast<int32_t>(data.size())) == 0 &&
            file_write(file, data.data(), static_cast<int32_t>(data.size())) == 0;
  file_close(file);
  file_destroy(link, file);
  return ok;
}

// The same telegrams as the library's, but every piece asks for its reply and
// waits for it: what uploads cost before their pieces flowed.
bool upload_one_reply_per_piece(BrickConnection& link, const char* name, const std::vector<uint8_t>& data) {
  brickdrv::DriverDevice& device = *link.device;
  brickdrv::DriverStatus status;
  brickdrv::ReplyTelegram reply;
  const wire::CommandBody open =
      wire::file_name_size_command(wire::kOpenWrite, name, static_cast<uint32_t>(data.size()));
  if (device.system_command(open.bytes, open.length, reply, status) != 0) return false;
  const uint8_t handle = reply.bytes[wire::handle_reply::kHandle.at];
  bool ok = true;
  for (std::size_t at = 0; at < data.size() && ok; at += wire::kMaxWriteChunk) {
    const std::size_t chunk = std::min<std::size_t>(data.size() - at, wire::kMaxWriteChunk);
    const wire::CommandBody piece = wire::write_command_body(handle, data.data() + at, chunk);
    ok = device.system_command(piece.bytes, piece.length, reply, status) == 0;
  }
  const wire::CommandBody close = wire::handle_command_body(wire::kClose, handle);
  device.system_command(close.bytes, close.length, reply, status);
  return ok;
}

void remove_file(BrickConnection& link, const char* name) {
  BrickFile file;
  if (file_create(link, name, file) != 0) return;
  file_remove(file);
  file_destroy(link, file);
}

void BM_UploadAtLatency30VsOneReplyPerPiece(benchmark::State& state) {
  SlowBrick brick;
  if (!brick.open) {
    state.SkipWithError("the slow brick could not be opened");
    return;
  }
  const std::vector<uint8_t> data = payload(kUploadBytes);
  double pipelined_s = 0;
  double one_each_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!upload_pipelined(brick.link, "flow.bin", data)) state.SkipWithError("the upload failed");
    pipelined_s = seconds_since(start);
    remove_file(brick.link, "flow.bin");
    start = Clock::now();
    if (!upload_one_reply_per_piece(brick.link, "each.bin", data)) state.SkipWithError("the baseline failed");
    one_each_s = seconds_since(start);
    remove_file(brick.link, "each.bin");
    state.SetIterationTime(pipelined_s);
  }
  state.counters["upload_s"] = pipelined_s;
  state.counters["one_reply_per_piece_s"] = one_each_s;
  state.counters["ratio"] = pipelined_s / one_each_s;
  state.counters["ratio_target"] = 0.2;
}
BENCHMARK(BM_UploadAtLatency30VsOneReplyPerPiece)->Iterations(bench_support::iterations(1))->UseManualTime()->Unit(benchmark::kSecond);

void BM_DownloadAtLatency30VsPiecesTimesTurnAround(benchmark::State& state) {
  SlowBrick brick;
  const std::vector<uint8_t> data = payload(kDownloadBytes);
  if (!brick.open || !upload_pipelined(brick.link, "down.bin", data)) {
    state.SkipWithError("the slow brick could not be opened or written");
    return;
  }
  // One turn-around: the median of a few round trips of the smallest kind.
  std::vector<double> trips;
  for (int i = 0; i < 9; ++i) {
    const auto start = Clock::now();
    brick_battery_level(brick.link);
    trips.push_back(seconds_since(start));
  }
  std::sort(trips.begin(), trips.end());
  const double turn_around_s = trips[trips.size() / 2];
  const double pieces = (kDownloadBytes + wire::kMaxReadChunk - 1) / wire::kMaxReadChunk;
  double download_s = 0;
  std::vector<uint8_t> back(data.size());
  for (auto _ : state) {
    BrickFile file;
    const auto start = Clock::now();
    const bool ok = file_create(brick.link, "down.bin", file) == 0 && file_open(file, kFileRead, 0) == 0 &&
                    file_read(file, back.data(), kDownloadBytes) == 0;
    download_s = seconds_since(start);
    file_destroy(brick.link, file);
    if (!ok || back != data) state.SkipWithError("the download failed or differs");
    state.SetIterationTime(download_s);
  }
  remove_file(brick.link, "down.bin");
  state.counters["download_s"] = download_s;
  state.counters["turn_around_ms"] = turn_around_s * 1e3;
  state.counters["ratio"] = download_s / (pieces * turn_around_s);
  state.counters["ratio_target"] = 1.10;
}
BENCHMARK(BM_DownloadAtLatency30VsPiecesTimesTurnAround)->Iterations(bench_support::iterations(1))->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
