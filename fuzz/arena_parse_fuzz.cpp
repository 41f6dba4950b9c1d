// Arena files on arbitrary bytes: a fault is refused with a reason, and an
// arena that is taken leaves the robot room to start and its sensors in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/arena.h"
#include "sim/robot.h"
#include "sim/robot_sensors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  sim::Arena arena;
  std::string error;
  if (!sim::arena_parse(std::string_view(reinterpret_cast<const char*>(data), size), arena, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  sim::RobotWorld world;
  sim::robot_init(world, arena);
  const int cm = sim::robot_sonar_cm(world);
  if (cm < 0 || cm > 255) std::abort();
  sim::robot_touch(world);
  return 0;
}
