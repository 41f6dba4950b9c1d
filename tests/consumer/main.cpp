// A program outside the tree on the installed library: its own headers and
// types carry names libtarvik uses inside (driver/transport.h,
// protocol/status_codes.h, BrickConnection), and it still builds and runs.
// It drives the first brick found (TARVIK_BRICKS=sim: the simulated one).
#include "driver/transport.h"
#include "protocol/status_codes.h"

#include <tarvik/tarvik.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace tarvik;

// A consumer's own type of the name the library's connection record had.
struct BrickConnection {
  ConsumerTransport transport;
  int status = kConsumerStatus;
};

int main() {
  const BrickConnection mine;
  const Context context = Context::from_environment();
  auto opened = Brick::open(context);
  if (!opened) {
    std::fprintf(stderr, "open: %s (%s)\n", opened.error().message().c_str(), std::string(opened.error().name()).c_str());
    return 1;
  }
  Brick brick = std::move(opened).value();
  Motor motor = brick.motor(MotorPort::A);
  if (!motor.run(50)) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!motor.brake()) return 1;
  const auto count = motor.rotation_count();
  if (!count) return 1;
  const auto sensor = brick.sensor(SensorPort::S4, SensorKind::ultrasonic);
  if (!sensor) return 1;
  std::printf("brick %s turned %s; own record %d/%d\n", brick.resource_name().c_str(),
              count.value() > 0 ? "forward" : "not at all", mine.transport.channel, mine.status);
  return 0;
}
