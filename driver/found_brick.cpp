/*
 * Admits a link to the search results only once its brick has answered a probe.
 */
#include "driver/found_brick.h"

#include "driver/turn_around_probe.h"
#include "protocol/resource_name.h"

namespace brickdrv {

int add_found_brick(std::vector<FoundBrick>& found, const std::string& prefix, const std::string& place,
                    std::unique_ptr<Transport> link, const DriverContext* context) {
  std::string name;
  std::string address;
  const int probed = probe_fresh_link(*link, name, &address, context);
  // The link has not been moved yet, so returning destroys it and leaves found unchanged.
  if (probed < 0) return probed;  // opened, but no brick answers there
  found.push_back({wire::build_resource_name(prefix, name, place), std::move(link), address});
  return 0;
}

}  // namespace brickdrv
