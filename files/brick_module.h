// A handle on one of the brick's firmware modules, through the driver's
// module object. The queries return kModuleOk, or kModuleFailed for every
// kind of failure; the creates pass the driver's own (negative) code on. Out
// arguments are written only on success.
#pragma once

#include <cstdint>
#include <string>

#include "driver/driver_module.h"
#include "link/brick_connection.h"

using brickdrv::DriverModule;

// Callers compare the numbers, so each keeps its value.
enum ModuleResult : int {
  kModuleOk = 0,
  kModuleFailed = -1,
};

// A plain value; copies refer to the same driver module object.
struct BrickModule {
  DriverModule* driver_module = nullptr;
};

int module_name(BrickModule& module, std::string& name);
int module_id(BrickModule& module, uint32_t& id);
int module_size(BrickModule& module, uint32_t& size);
int module_io_map_size(BrickModule& module, uint32_t& size);
int module_read_io_map(BrickModule& module, uint8_t* buffer, uint32_t offset, uint32_t count);
int module_write_io_map(BrickModule& module, const uint8_t* bytes, uint32_t offset, uint32_t count);

// code: 0, or the driver's code when it cannot give the module (the handle
// then holds nothing). Without a device the code is kNoDevice.
BrickModule link_create_module(BrickConnection& link, const char* name, uint32_t id, uint32_t size,
                               uint32_t io_map_size, int32_t& code);
// Gives the driver object back and empties the handle; an empty handle makes
// no driver call. Works also after the connection was closed.
void link_destroy_module(BrickConnection& link, BrickModule& module);

int32_t module_create(BrickConnection& link, const char* name, uint32_t id, uint32_t size, uint32_t io_map_size,
                      int32_t& code, BrickModule& module);
