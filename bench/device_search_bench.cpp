// How long the console's open takes to give up when nothing is there: no
// brick attached, no Bluetooth on the machine, TARVIK_BRICKS unset.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_context.h"
#include "link/brick_connection.h"

static void BM_EmptySearchOverUsbAndBluetooth(benchmark::State& state) {
  unsetenv("TARVIK_BRICKS");
  BrickConnection link;
  link_init(link);
  link.context = &bench_context();
  for (auto _ : state) {
    const bool opened = link_open_usb_bt(link);
    benchmark::DoNotOptimize(opened);
    if (opened) {
      link_close(link);
      state.SkipWithError("a brick is attached");
      break;
    }
  }
}
BENCHMARK(BM_EmptySearchOverUsbAndBluetooth)->Unit(benchmark::kMillisecond);
