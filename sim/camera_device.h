// The object-tracking camera on a low-speed port: a command register, the
// number of objects tracked and one 5-byte record per object (colour, x1,
// y1, x2, y2) at I2C address 0x02. It tracks from switch-on; command 'D'
// stops tracking and 'E' starts it again.
#pragma once

#include <cstdint>

#include "sim/sim_world.h"

namespace sim {

struct CameraDevice {
  uint8_t command = 0;
  bool tracking = true;
};

void camera_reset(CameraDevice& device);
void camera_write(CameraDevice& device, uint8_t reg, uint8_t value);
// view: the objects in the picture now (count of them in view_count).
uint8_t camera_read(const CameraDevice& device, const CameraObject* view, int view_count, uint8_t reg);

}  // namespace sim
