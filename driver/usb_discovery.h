// Bricks attached by USB. A search asks here first, before the listed entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/transport.h"

namespace brickdrv {

struct OpenRun;

// Where a brick sits on the bus.
struct UsbPlace {
  uint8_t bus = 0;
  uint8_t address = 0;
  std::string text() const;  // "001.004", the resource name's place
};

// The bricks attached by USB, in bus order, none of them opened.
std::vector<UsbPlace> list_usb_bricks(OpenRun& run);

// Opens the brick at place (its handle, interface 0 claimed). Null, with the
// reason noted or told, when it cannot.
std::unique_ptr<Transport> open_usb_brick(OpenRun& run, const UsbPlace& place);

}  // namespace brickdrv
