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
  int unanswered_in_row = 0;               // exchanges in a row that got no reply in time
};

// After this many unanswered exchanges in a row the brick counts as gone.
inline constexpr int kUnansweredLimit = 3;

void link_init(BrickConnection& link);
bool link_open_usb(BrickConnection& link);
bool link_open_usb_bt(BrickConnection& link);
void link_close(BrickConnection& link);

bool status_ok(const DriverStatus& status);
bool status_fatal(const DriverStatus& status);

// True when the connection holds a device whose link is still there: not
// closed, not failed, not unplugged.
bool link_is_open(const BrickConnection& link);

// True when the connection has no device, its link is gone, or the brick
// has not answered kUnansweredLimit exchanges in a row.
bool link_lost(const BrickConnection& link);

// Counts an exchange's outcome (link.status) toward unanswered_in_row. Every
// path that talks to the brick calls it once per exchange.
void link_note_outcome(BrickConnection& link, bool reply_wanted);

// Caps every later wait of the open device at ms (see DriverDevice::limit_waits_ms).
void link_limit_waits(BrickConnection& link, int ms);

// Milliseconds since the open device last sent a telegram; 0 without a device.
int64_t link_idle_ms(const BrickConnection& link);

// Stores a device found by a search, releasing one the connection held before
// (an open replaces it). Shared by every way of opening.
void link_take_device(BrickConnection& link, DriverDevice* device);
