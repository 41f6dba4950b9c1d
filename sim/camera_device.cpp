/*
 * Models the camera as two bytes of state, the last command and whether it tracks, and works out a
 * register's value at the moment it is read from the objects the caller passes in.
 */
#include "sim/camera_device.h"

#include "protocol/wire_constants.h"

namespace sim {

void camera_reset(CameraDevice& device) { device = CameraDevice{}; }

void camera_write(CameraDevice& device, uint8_t reg, uint8_t value) {
  if (reg != wire::kCameraCommandRegister) return;
  device.command = value;
  if (value == 'D') device.tracking = false;
  if (value == 'E') device.tracking = true;
}

uint8_t camera_read(const CameraDevice& device, const CameraObject* view, int view_count, uint8_t reg) {
  const int tracked = device.tracking ? view_count : 0;
  if (reg == wire::kCameraCommandRegister) return device.command;
  if (reg == wire::kCameraObjectCountRegister) return static_cast<uint8_t>(tracked);
  if (reg < wire::kCameraFirstRecordRegister) return 0;
  const int offset = reg - wire::kCameraFirstRecordRegister;
  const int object = offset / static_cast<int>(wire::kCameraRecordLength);
  // With tracking off no object counts, so the records read as 0 too.
  if (object >= tracked) return 0;
  const CameraObject& o = view[object];
  const uint8_t record[wire::kCameraRecordLength] = {o.colour, o.x1, o.y1, o.x2, o.y2};
  // Offset 7 is object 1, byte 2: its y1.
  return record[offset % wire::kCameraRecordLength];
}

}  // namespace sim
