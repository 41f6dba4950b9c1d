// Bricks attached by USB. A search asks here first, before the listed entries.
#pragma once

#include <vector>

#include "driver/found_brick.h"

namespace brickdrv {

// Appends the attached USB bricks, in bus order, each with an open link.
void find_usb_bricks(std::vector<FoundBrick>& found);

}  // namespace brickdrv
