// Facts about the open brick that the driver gives: versions, name, free flash.
#pragma once

#include <cstdint>
#include <string>

#include "link/brick_connection.h"

// Every field of GET DEVICE INFO.
struct BrickDeviceInfo {
  std::string name;                 // at most 15 characters
  uint8_t bluetooth_address[6] = {};
  uint32_t signal_strength = 0;     // the four signal bytes, little-endian
  uint32_t free_flash = 0;          // bytes
};

// False (and why, in link.status) when the driver call fails; info is then
// left as it was.
bool brick_device_info(BrickConnection& link, BrickDeviceInfo& info);

// The four version bytes of GET FIRMWARE VERSION.
struct BrickVersions {
  uint8_t protocol_major = 0, protocol_minor = 0, firmware_major = 0, firmware_minor = 0;
};
bool brick_versions(BrickConnection& link, BrickVersions& versions);

// Major plus the minor divided by ten until it is below one (1 and 124 give 1.124).
double decimal_version(uint8_t major, uint8_t minor);

// Each returns 0 (or an empty name) when the driver call fails.
double brick_protocol_version(BrickConnection& link);
double brick_firmware_version(BrickConnection& link);
double brick_free_flash_kb(BrickConnection& link);
std::string brick_name(BrickConnection& link);
bool brick_set_name(BrickConnection& link, const std::string& name);
