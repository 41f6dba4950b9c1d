// Handles on the brick's firmware modules and on searches through them, by
// name pattern ("*.mod"). The queries return 0, or -1 for every kind of
// failure; module_iter_name and the creates pass the driver's own (negative)
// code on. Out arguments are written only on success.
#pragma once

#include <cstdint>
#include <string>

#include "driver/driver_module.h"
#include "driver/driver_module_search.h"
#include "link/brick_connection.h"

using brickdrv::DriverModule;
using brickdrv::DriverModuleSearch;

// Plain values; copies refer to the same driver object.
struct BrickModule {
  DriverModule* driver_module = nullptr;
};

struct BrickModuleIterator {
  DriverModuleSearch* driver_iterator = nullptr;
};

int module_name(BrickModule& module, std::string& name);
int module_id(BrickModule& module, uint32_t& id);
int module_size(BrickModule& module, uint32_t& size);
int module_io_map_size(BrickModule& module, uint32_t& size);
int module_read_io_map(BrickModule& module, uint8_t* buffer, uint32_t offset, uint32_t count);
int module_write_io_map(BrickModule& module, const uint8_t* bytes, uint32_t offset, uint32_t count);

int module_iter_name(BrickModuleIterator& iterator, std::string& name);
// A module handle independent of the search, released with link_destroy_module.
int module_iter_module(BrickModuleIterator& iterator, BrickModule& module);
int module_iter_advance(BrickModuleIterator& iterator);  // -1 past the last module

// code: 0, or the driver's code when it cannot give the search or module (the
// handle then holds nothing). Without a device the code is kNoDevice.
BrickModuleIterator link_create_module_iterator(BrickConnection& link, const char* pattern, int32_t& code);
BrickModule link_create_module(BrickConnection& link, const char* name, uint32_t id, uint32_t size,
                               uint32_t io_map_size, int32_t& code);
// Give the driver object back and empty the handle; an empty handle makes no
// driver call. Work also after the connection was closed.
void link_destroy_module_iterator(BrickConnection& link, BrickModuleIterator& iterator);
void link_destroy_module(BrickConnection& link, BrickModule& module);

int32_t module_iter_create(BrickConnection& link, const char* pattern, BrickModuleIterator& iterator);
int32_t module_create(BrickConnection& link, const char* name, uint32_t id, uint32_t size, uint32_t io_map_size,
                      int32_t& code, BrickModule& module);
