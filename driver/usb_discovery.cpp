#include "driver/usb_discovery.h"

namespace brickdrv {

// Real USB bricks come with the USB transport; until then none are attached.
void find_usb_bricks(std::vector<FoundBrick>&) {}

}  // namespace brickdrv
