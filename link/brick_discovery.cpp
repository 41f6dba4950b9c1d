/*
 * Searches for bricks and opens one into a connection. Listing names runs through link_find_all,
 * whose candidates can also be handed to link_open_candidate to open exactly that brick. Opening
 * by name leaves the search to link_open_first instead.
 */
#include "link/brick_discovery.h"

#include "driver/device_search.h"
#include "protocol/resource_name.h"

std::string resource_name_second_field(const std::string& resource_name) {
  return wire::parse_resource_name(resource_name).name;
}

void link_list_names(brickdrv::DriverContext& context, std::vector<std::string>& names, DriverStatus& status,
                     brickdrv::SearchReport* report) {
  // Takes the report when the caller passes none, since link_find_all needs one by reference.
  brickdrv::SearchReport own;
  std::vector<brickdrv::BrickCandidate> found;
  link_find_all(context, found, status, report ? *report : own);
  for (const brickdrv::BrickCandidate& brick : found) names.push_back(resource_name_second_field(brick.resource_name));
}

bool link_find_all(brickdrv::DriverContext& context, std::vector<brickdrv::BrickCandidate>& found,
                   DriverStatus& status, brickdrv::SearchReport& report) {
  found = brickdrv::find_bricks(context, brickdrv::SearchRequest{}, report);
  DRIVER_SET_STATUS(status, found.empty() ? brickdrv::kNoBrickFound : brickdrv::kDriverOk);
  return !found.empty();
}

bool link_open_candidate(BrickConnection& link, const brickdrv::BrickCandidate& candidate) {
  // The held device goes first, so a failed open leaves the connection empty rather than on the
  // old brick.
  link_take_device(link, nullptr);
  link.status = DriverStatus{};
  link.search_report = {};
  if (!link.context) {
    DRIVER_SET_STATUS(link.status, brickdrv::kNoDevice);
    return false;
  }
  int code = 0;
  std::unique_ptr<DriverDevice> device =
      brickdrv::open_candidate(*link.context, candidate, link.stop.get(), link.search_report, code);
  DRIVER_SET_STATUS(link.status, device ? brickdrv::kDriverOk : code);
  // Ownership passes to the connection here; after a failure this hands over null.
  link_take_device(link, device.release());
  return status_ok(link.status);
}

bool link_open_matching(BrickConnection& link, const char* text) {
  brickdrv::SearchRequest request;
  request.name = text ? text : "";
  return link_open_first(link, request);
}
