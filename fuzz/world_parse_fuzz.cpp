// World settings (--world, TARVIK_SIM_WORLD) on arbitrary text: a fault is
// refused with a reason, and a world that is taken gives sensor readings in
// their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/sim_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  sim::SimWorld world;
  std::string error;
  if (!sim::world_parse(std::string_view(reinterpret_cast<const char*>(data), size), world, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (double t = 0; t < 3000; t += 750) {
    const int light = sim::world_light(world, 7, t, t > 1000);
    const int sound = sim::world_sound(world, 7, t);
    const int sonar = sim::world_sonar_cm(world, 7, t);
    if (light < 0 || light > 100 || sound < 0 || sound > 100 || sonar < 0 || sonar > 255) std::abort();
    sim::world_touch(world, 7, t);
    sim::CameraObject objects[sim::kMaxCameraObjects];
    const int seen = sim::world_camera_view(world, 7, t, objects);
    if (seen < 0 || seen > sim::kMaxCameraObjects) std::abort();
  }
  return 0;
}
