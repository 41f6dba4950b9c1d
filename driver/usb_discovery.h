// Bricks attached by USB. A search asks here first, before the listed entries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/transport.h"

namespace brickdrv {

struct FoundBrick {
  std::string resource_name;
  std::unique_ptr<Transport> link;  // open, answered GET DEVICE INFO
};

// Appends the attached USB bricks, in bus order, each with an open link.
void find_usb_bricks(std::vector<FoundBrick>& found);

}  // namespace brickdrv
