// The connection to one brick: the driver's status record, the search of the
// last open and the open device.
#pragma once

#include "driver/brickdrv.h"

using brickdrv::DriverDevice;
using brickdrv::DriverDeviceSearch;
using brickdrv::DriverStatus;

struct BrickConnection {
  DriverStatus status{};
  DriverDeviceSearch* iterator = nullptr;  // live only inside an open
  DriverDevice* device = nullptr;          // owned from a successful open until link_close
};

void link_init(BrickConnection& link);
bool link_open_usb(BrickConnection& link);
bool link_open_usb_bt(BrickConnection& link);
void link_close(BrickConnection& link);

bool status_ok(const DriverStatus& status);
bool status_fatal(const DriverStatus& status);

// True when the connection holds a device whose link is still there: not
// closed, not failed, not unplugged.
bool link_is_open(const BrickConnection& link);

// Stores a device found by a search, releasing one the connection held before
// (an open replaces it). Shared by every way of opening.
void link_take_device(BrickConnection& link, DriverDevice* device);
