// The C++ side of bench/python/python_overhead.py: the same calls through
// the public API, timed in the same run, so the Python figures are ratios.
//
//   call_baseline battery CALLS             a battery query to the in-process brick
//   call_baseline sensor HOST:PORT READS    light readings over TCP (tarvik-sim --listen)
//
// Prints the mean time per call in nanoseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tarvik/tarvik.h>

namespace {

template <class Call>
int timed(long calls, Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < calls; ++i)
    if (!call()) return std::fprintf(stderr, "call_baseline: a call failed\n"), 1;
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", spent.count() / static_cast<double>(calls));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return std::fprintf(stderr, "usage: call_baseline battery CALLS | sensor HOST:PORT READS\n"), 2;
  const std::string what = argv[1];
  tarvik::Settings settings;
  settings.search_bluetooth = false;
  const tarvik::Context context(settings);
  if (what == "battery" && argc == 3) {
    auto brick = tarvik::Brick::open(context, tarvik::Sim{});
    if (!brick) return 1;
    return timed(std::atol(argv[2]), [&] { return brick.value().battery_millivolts().ok(); });
  }
  if (what == "sensor" && argc == 4) {
    const std::string address = argv[2];
    const auto colon = address.rfind(':');
    tarvik::Tcp where{address.substr(0, colon), static_cast<std::uint16_t>(std::atoi(address.c_str() + colon + 1))};
    auto brick = tarvik::Brick::open(context, where);
    if (!brick) return std::fprintf(stderr, "call_baseline: %s\n", brick.error().message().c_str()), 1;
    auto sensor = brick.value().sensor(tarvik::SensorPort::S3, tarvik::SensorKind::light_lamp_on);
    if (!sensor) return 1;
    return timed(std::atol(argv[3]), [&] { return sensor.value().read().ok(); });
  }
  return 2;
}
