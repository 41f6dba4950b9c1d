#include "link/brick_discovery.h"

#include <cstdio>
#include <cstring>

#include "protocol/resource_name.h"

DriverDeviceSearch* list_search = nullptr;
DriverStatus list_status{};

namespace {

constexpr std::size_t kResourceNameBytes = 256;

}  // namespace

std::string resource_name_second_field(const std::string& resource_name) {
  return wire::parse_resource_name(resource_name).name;
}

void link_list_names(std::vector<std::string>& names) {
  char resource_name[kResourceNameBytes] = {};
  char last_name[kResourceNameBytes] = {};
  list_search = DriverDevice::create_device_search(1, 1, list_status);
  if (status_ok(list_status)) {
    for (;;) {
      std::memcpy(last_name, resource_name, sizeof last_name);
      list_search->get_name(resource_name, list_status);
      // Past the last brick the name stays as it was: the search is done.
      if (std::strcmp(resource_name, last_name) == 0) break;
      names.push_back(resource_name_second_field(resource_name));
      list_search->advance(list_status);
    }
  }
  DriverDevice::destroy_device_search(list_search);
  list_search = nullptr;
}

bool link_find_all(FoundBricks& found, DriverStatus& status) {
  found = FoundBricks{};
  DriverDeviceSearch* search = DriverDevice::create_device_search(1, 1, status);
  if (status_fatal(status)) return false;
  for (std::size_t i = 0; i < search->size(); ++i) {
    char resource_name[kResourceNameBytes] = {};
    DriverStatus step;
    search->get_name(resource_name, step);
    DriverDevice* device = search->get_device(step);
    if (device) {
      found.resource_names.push_back(resource_name);
      found.devices.push_back(device);
    }
    search->advance(step);
  }
  DriverDevice::destroy_device_search(search);
  return !found.devices.empty();
}

void link_keep_found(BrickConnection& link, FoundBricks& found, std::size_t index) {
  for (std::size_t i = 0; i < found.devices.size(); ++i) {
    if (i == index) link_take_device(link, found.devices[i]);
    else DriverDevice::destroy_device(found.devices[i]);
  }
  found = FoundBricks{};
}

namespace {

// Opens the first brick whose resource name contains wanted; exhausted says
// the search ended without one.
bool open_first_matching(BrickConnection& link, const char* wanted, bool& exhausted) {
  char resource_name[kResourceNameBytes] = {};
  char last_name[kResourceNameBytes] = {};
  exhausted = false;
  link.iterator = DriverDevice::create_device_search(1, 1, link.status);
  if (status_fatal(link.status)) return false;  // a failed search leaves nothing to release
  for (;;) {
    std::memcpy(last_name, resource_name, sizeof last_name);
    link.iterator->get_name(resource_name, link.status);
    if (std::strstr(resource_name, wanted) != nullptr) break;
    link.iterator->advance(link.status);
    if (std::strcmp(resource_name, last_name) == 0) {
      exhausted = true;
      break;
    }
  }
  if (status_ok(link.status)) link_take_device(link, link.iterator->get_device(link.status));
  DriverDevice::destroy_device_search(link.iterator);
  link.iterator = nullptr;
  return status_ok(link.status);
}

}  // namespace

bool link_open_matching(BrickConnection& link, const char* text) {
  const char* wanted = text ? text : "";
  bool exhausted = false;
  const bool opened = open_first_matching(link, wanted, exhausted);
  if (exhausted) {
    std::printf("Connecting failed: no brick's name contains \"%s\"\n", wanted);
    std::fflush(stdout);
  }
  return opened;
}

bool link_find_matching(BrickConnection& link, const char* text) {
  bool exhausted = false;
  return open_first_matching(link, text ? text : "", exhausted);
}
