// What the file and the module iterator share: a plain handle on one driver
// search and the calls that reach it. Each iterator puts its own result codes
// on top; these calls give the driver's code (0 on success).
#pragma once

#include <cstdint>
#include <string>

#include "driver/driver_device.h"
#include "driver/driver_file_search.h"
#include "driver/driver_module_search.h"
#include "link/brick_connection.h"
#include "protocol/name_field.h"

// A plain value; copies refer to the same search.
template <class Search>
struct SearchIterator {
  Search* driver_iterator = nullptr;
  int32_t last_code = 0;  // the driver's code when the search could not start (no file matches, ...)
};

// How the device makes, hands over and takes back a search of each kind.
template <class Search>
struct SearchCalls;

template <>
struct SearchCalls<brickdrv::DriverFileSearch> {
  using Search = brickdrv::DriverFileSearch;
  static Search* create(DriverDevice& device, const char* pattern, DriverStatus& status) {
    return device.create_file_search(pattern, status);
  }
  static void destroy(Search* search) { DriverDevice::destroy_file_search(search); }
  static brickdrv::DriverFile* current(Search& search, DriverStatus& status) { return search.get_file(status); }
};

template <>
struct SearchCalls<brickdrv::DriverModuleSearch> {
  using Search = brickdrv::DriverModuleSearch;
  static Search* create(DriverDevice& device, const char* pattern, DriverStatus& status) {
    return device.create_module_search(pattern, status);
  }
  static void destroy(Search* search) { DriverDevice::destroy_module_search(search); }
  static brickdrv::DriverModule* current(Search& search, DriverStatus& status) { return search.get_module(status); }
};

// Starts a search on the connection's brick. On failure the handle holds
// nothing; without a device the code is kNoDevice.
template <class Search>
int32_t search_start(BrickConnection& link, const char* pattern, SearchIterator<Search>& iterator) {
  iterator = SearchIterator<Search>{};
  iterator.last_code = brickdrv::kNoDevice;
  if (!link.device) return brickdrv::kNoDevice;
  DriverStatus status;
  Search* search = SearchCalls<Search>::create(*link.device, pattern, status);
  iterator.last_code = status.code;
  if (status_fatal(status)) return status.code;
  iterator.driver_iterator = search;
  return 0;
}

// Gives the search back and empties the handle; an empty handle makes no
// driver call. Works also after the connection was closed.
template <class Search>
void search_release(SearchIterator<Search>& iterator) {
  if (iterator.driver_iterator) SearchCalls<Search>::destroy(iterator.driver_iterator);
  iterator = SearchIterator<Search>{};
}

// The rest need a search in the handle.

// The current match's name (at most 19 characters), written only on success.
template <class Search>
int32_t search_name(SearchIterator<Search>& iterator, std::string& name) {
  char buffer[wire::kNameFieldBytes] = {};
  DriverStatus status;
  iterator.driver_iterator->get_name(buffer, status);
  if (status_fatal(status)) return status.code;
  name = buffer;
  return 0;
}

// A new driver object for the current match, independent of the search;
// null on failure.
template <class Search>
auto* search_current(SearchIterator<Search>& iterator) {
  DriverStatus status;
  auto* object = SearchCalls<Search>::current(*iterator.driver_iterator, status);
  return status_fatal(status) ? nullptr : object;
}

template <class Search>
int32_t search_advance(SearchIterator<Search>& iterator) {
  DriverStatus status;
  iterator.driver_iterator->advance(status);
  return status_fatal(status) ? status.code : 0;
}
