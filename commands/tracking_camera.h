// An object-tracking camera, an I2C device at bus address 0x02 on an input
// port, reached through the general low-speed operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/brick_connection.h"

inline constexpr std::size_t kCameraRows = 8;

// The objects kept by camera_read_objects, one row each in the camera's
// order: colour number, x1, y1, x2, y2 (each 0 to 255). Unused rows are zeros.
using CameraBlobs = std::array<std::array<int, 5>, kCameraRows>;

// Set the port up as a low-speed device and send the camera its start-up
// commands ('A' then 'E'; the other form '4' then 'E', each asking two bytes
// back that camera_read_objects drains). The result is that of the last write.
uint32_t camera_setup(BrickConnection& link, int port);
uint32_t camera_setup_alt(BrickConnection& link, int port);

// Number of objects tracked, 0 to 255; 0 when the camera could not be read
// (the link's status tells why). Waits 100 ms after every status request.
int camera_object_count(BrickConnection& link, int port);

// The tracked objects whose box area (y2 - y1) * (x2 - x1) is greater than
// min_area, at most kCameraRows of them (later ones are not read). Reading
// stops at the first object that could not be read; the rows kept so far
// are returned and the link's status tells why.
CameraBlobs camera_read_objects(BrickConnection& link, int port, int min_area);
