// Writing and reading back files of the in-process simulated brick through the
// driver's file object: the cost of splitting into telegrams.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "driver/driver_device.h"
#include "driver/driver_file.h"
#include "sim/sim_brick.h"
#include "sim_medium/sim_transport.h"

namespace {

void BM_FileWriteAndReadBack(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  auto* device = new brickdrv::DriverDevice(sim_medium::make_sim_transport(brick), "SIM::bench::0");
  std::vector<uint8_t> data(static_cast<std::size_t>(size), 0x5A), back(data.size());
  brickdrv::DriverStatus status;
  for (auto _ : state) {
    brickdrv::DriverFile* file = device->create_file("bench.bin", status);
    file->open_for_write(static_cast<uint32_t>(size), status);
    file->write(data.data(), size, status);
    file->open_for_read(status);  // closes the written file first
    file->read(back.data(), size, status);
    file->close(status);
    file->remove(status);
    brickdrv::DriverDevice::destroy_file(file);
    if (status.code < 0) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(state.iterations() * size * 2);
  brickdrv::DriverDevice::destroy_device(device);
  sim::sim_release(brick);
}

}  // namespace

BENCHMARK(BM_FileWriteAndReadBack)->Arg(58)->Arg(1000)->Arg(10000);
