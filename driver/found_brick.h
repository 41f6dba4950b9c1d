// A brick a search found: its resource name and its open link.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/transport.h"

namespace brickdrv {

class DriverContext;

struct FoundBrick {
  std::string resource_name;
  std::unique_ptr<Transport> link;  // open, answered GET DEVICE INFO
  std::string bluetooth_address;    // as the brick gave it ("00:16:53:AA:BB:CC"), so no search opens it twice
};

// Asks a freshly opened link for the brick's name; when one answers, the link
// joins found as PREFIX::NAME::PLACE. Returns 0, or the negative DriverCode of
// the failed question (the link is closed then).
int add_found_brick(std::vector<FoundBrick>& found, const std::string& prefix, const std::string& place,
                    std::unique_ptr<Transport> link, const DriverContext* context = nullptr);

}  // namespace brickdrv
