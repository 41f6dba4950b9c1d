// Bricks attached by USB. A search asks here first, before the listed entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/transport.h"

namespace brickdrv {

class DriverContext;
struct OpenRun;

// Where a brick sits on the bus.
struct UsbPlace {
  uint8_t bus = 0;
  uint8_t address = 0;
  std::string text() const;  // "001.004", the resource name's place
};

// The bricks attached by USB, in bus order, none of them opened. A brick in
// firmware-update mode (USB 03eb:6124, its boot loader) gets a note of its
// own in the run's report, in place of "no brick on the bus".
std::vector<UsbPlace> list_usb_bricks(OpenRun& run);

// Opens the brick at place (its handle, interface 0 claimed). Null, with the
// reason noted or told, when it cannot.
std::unique_ptr<Transport> open_usb_brick(OpenRun& run, const UsbPlace& place);

// A last resort for a brick stuck mid-reply: resets the USB port of every
// brick on the bus, which enumerates it afresh and empties its endpoints; a
// search after it opens the brick anew. One record per brick, in place order.
struct UsbReset {
  std::string place;    // "BUS.DEVICE", as in the resource name
  std::string failure;  // empty when the reset was done
};
std::vector<UsbReset> reset_usb_bricks(DriverContext& context);

}  // namespace brickdrv
