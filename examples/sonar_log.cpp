// Logs the distance the ultrasonic sensor sees to a CSV file, one row a
// second; it runs until Ctrl-C (SIGINT) or SIGTERM.
//
//   sonar_log FILE.csv [PORT]      (input port 1 to 4, default 4)
//
// With TARVIK_BRICKS=sim it reads the simulated brick's sensor
// (TARVIK_SIM_WORLD="sonar=120" fixes what it sees; with arena:default the
// robot's ultrasonic sensor answers on any input port not given another
// device).
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <tarvik/tarvik.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until at, or less when a stop signal comes; true when one came.
bool stop_signal_before(Clock::time_point at, const sigset_t& stops) {
  for (;;) {
    const auto left = at - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (sigtimedwait(&stops, nullptr, &wait) >= 0) return true;
    if (errno != EAGAIN && errno != EINTR) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int port = argc > 2 ? std::atoi(argv[2]) : 4;
  if (argc < 2 || argc > 3 || port < 1 || port > 4) {
    std::fprintf(stderr, "usage: sonar_log FILE.csv [PORT 1-4]   (runs until Ctrl-C)\n");
    return 2;
  }
  // The stop signals are taken by sigtimedwait, never by a handler.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, nullptr);

  auto opened = tarvik::Brick::open(tarvik::Context::from_environment());
  if (!opened) {
    std::fprintf(stderr, "sonar_log: no brick: %s\n", opened.error().message().c_str());
    return 1;
  }
  tarvik::Brick brick = std::move(opened).value();
  auto sensor = brick.sensor(static_cast<tarvik::SensorPort>(port), tarvik::SensorKind::ultrasonic);
  if (!sensor) {
    std::fprintf(stderr, "sonar_log: port %d: %s\n", port, sensor.error().message().c_str());
    return 1;
  }
  std::FILE* csv = std::fopen(argv[1], "w");
  if (csv == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(csv, "elapsed_s,distance_cm\n");
  std::fflush(csv);
  std::fprintf(stderr, "sonar_log: a row a second into %s until Ctrl-C\n", argv[1]);

  const auto start = Clock::now();
  int rows = 0;
  int status = 0;
  for (auto next = start; !stop_signal_before(next, stops); next += std::chrono::seconds(1)) {
    const auto distance = sensor.value().read();
    if (!distance) {
      std::fprintf(stderr, "sonar_log: %s\n", distance.error().message().c_str());
      status = 1;
      break;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(csv, "%.3f,%d\n", elapsed, distance.value());
    std::fflush(csv);  // every row is kept, however the program ends
    ++rows;
  }
  if (std::fclose(csv) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(stderr, "sonar_log: %d rows in %s\n", rows, argv[1]);
  return status;
}
