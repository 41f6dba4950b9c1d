/*
 * Asks the open brick for its versions, name, address and free flash, and sets its name. Each
 * exchange takes one path: refuse without a device, call the driver, count the outcome with
 * link_note_outcome, then judge link.status. The functions that return a plain value build on this
 * and turn a failure into 0 or an empty name, so link.status is what tells a failure from a real
 * zero.
 */
#include "link/brick_info.h"

#include <cstring>

#include "protocol/system_layouts.h"

namespace {

}  // namespace

bool brick_versions(BrickConnection& link, BrickVersions& v) {
  // Returns before link_note_outcome, so a missing device is not counted as an exchange.
  if (!link.device) {
    DRIVER_SET_STATUS(link.status, brickdrv::kNoDevice);
    return false;
  }
  link.device->get_firmware_version(v.protocol_major, v.protocol_minor, v.firmware_major, v.firmware_minor,
                                    link.status);
  link_note_outcome(link, true);
  return status_ok(link.status);
}

namespace {

struct DeviceInfo {
  char name[wire::kBrickNameLength + 1] = {};
  uint8_t address[wire::device_info_reply::kAddress.size] = {};
  uint8_t signal[wire::device_info_reply::kSignal.size] = {};
  uint32_t free_flash = 0;
};

bool read_device_info(BrickConnection& link, DeviceInfo& info) {
  if (!link.device) {
    DRIVER_SET_STATUS(link.status, brickdrv::kNoDevice);
    return false;
  }
  link.device->get_device_info(info.name, info.address, info.signal, info.free_flash, link.status);
  link_note_outcome(link, true);
  return status_ok(link.status);
}

}  // namespace

bool brick_device_info(BrickConnection& link, BrickDeviceInfo& info) {
  DeviceInfo raw;
  if (!read_device_info(link, raw)) return false;
  raw.name[wire::kBrickNameLength] = '\0';  // at most 15 characters even if all 16 bytes came filled
  info.name = raw.name;
  // The length is the wire field's, which must not exceed the six bytes of bluetooth_address.
  std::memcpy(info.bluetooth_address, raw.address, sizeof raw.address);
  info.signal_strength = wire::get_u32(raw.signal);  // the field's four bytes, little-endian
  info.free_flash = raw.free_flash;
  return true;
}

// A minor of 31 goes 31, 3.1, 0.31; 5 and 50 both end at 0.5, and 0 skips the loop.
double decimal_version(uint8_t major, uint8_t minor) {
  double fraction = minor;
  while (fraction >= 1) fraction /= 10;
  return major + fraction;
}

double brick_protocol_version(BrickConnection& link) {
  BrickVersions v;
  return brick_versions(link, v) ? decimal_version(v.protocol_major, v.protocol_minor) : 0;
}

double brick_firmware_version(BrickConnection& link) {
  BrickVersions v;
  return brick_versions(link, v) ? decimal_version(v.firmware_major, v.firmware_minor) : 0;
}

double brick_free_flash_kb(BrickConnection& link) {
  DeviceInfo info;
  // The double divisor keeps the fraction: 1536 bytes give 1.5.
  return read_device_info(link, info) ? info.free_flash / 1024.0 : 0;
}

std::string brick_name(BrickConnection& link) {
  BrickDeviceInfo info;
  return brick_device_info(link, info) ? info.name : std::string{};
}

bool brick_set_name(BrickConnection& link, const std::string& name) {
  if (!link.device) {
    DRIVER_SET_STATUS(link.status, brickdrv::kNoDevice);
    return false;
  }
  link.device->set_name(name.c_str(), link.status);
  link_note_outcome(link, true);
  return status_ok(link.status);
}
