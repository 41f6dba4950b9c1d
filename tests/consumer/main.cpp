// Uses the installed library both ways, the plain functions and the facade,
// on the first brick found (TARVIK_BRICKS=sim: the simulated one).
#include <tarvik/tarvik.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
  brickdrv::DriverContext context(brickdrv::settings_from_environment());
  sim_medium::register_sim_medium(context);
  BrickConnection link;
  link_init(link);
  link.context = &context;
  if (!link_open_usb_bt(link)) {
    std::fprintf(stderr, "plain open: %s\n", brickdrv::driver_code_message(link.status.code));
    return 1;
  }
  std::printf("plain: brick %s, firmware %.3f\n", brick_name(link).c_str(), brick_firmware_version(link));
  link_close(link);

  auto opened = tarvik::Brick::open("NXT");
  if (!opened) {
    std::fprintf(stderr, "facade open: %s\n", opened.error().message.c_str());
    return 1;
  }
  tarvik::Brick brick = std::move(opened).value();
  tarvik::Motor motor = brick.motor(tarvik::MotorPort::A);
  if (!motor.run(50)) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!motor.brake()) return 1;
  const auto count = motor.rotation_count();
  if (!count) return 1;
  std::printf("facade: %s turned %s\n", brick.resource_name().c_str(), count.value() > 0 ? "forward" : "not at all");
  return 0;
}
