// Bricks attached by USB. A search asks here first, before the listed entries.
#pragma once

#include <string>
#include <vector>

#include "driver/found_brick.h"

namespace brickdrv {

// Appends the attached USB bricks, in bus order, each with an open link.
// A brick in firmware-update mode (USB 03eb:6124, its boot loader) is named
// on standard error, as a brick this user may not open is.
void find_usb_bricks(std::vector<FoundBrick>& found);

// A last resort for a brick stuck mid-reply: resets the USB port of every
// brick on the bus, which enumerates it afresh and empties its endpoints; a
// search after it opens the brick anew. One record per brick, bus order.
struct UsbReset {
  std::string place;    // "BUS.DEVICE", as in the resource name
  std::string failure;  // empty when the reset was done
};
std::vector<UsbReset> reset_usb_bricks();

// Where bricks in firmware-update mode are plugged in, as the kernel names
// the place ("1-2", "3-1.4"), in that order; they need firmware before use.
std::vector<std::string> usb_bricks_needing_firmware();

}  // namespace brickdrv
