/*
 * Reads a firmware module's properties and its IO map through a driver module object, and makes
 * and gives back such objects. A BrickModule starts empty, is filled by a create or a module
 * search, and is emptied by the destroy. The queries turn an empty handle into kModuleFailed
 * before they touch the driver.
 */
#include "files/brick_module.h"

#include "driver/driver_device.h"
#include "protocol/name_field.h"

int module_name(BrickModule& module, std::string& name) {
  if (!module.driver_module) return kModuleFailed;
  // Zeroed because get_name reports no status: if it writes nothing, the name comes out empty
  // rather than as stray bytes.
  char buffer[wire::kNameFieldBytes] = {};
  module.driver_module->get_name(buffer);
  name = buffer;
  return kModuleOk;
}

int module_id(BrickModule& module, uint32_t& id) {
  if (!module.driver_module) return kModuleFailed;
  id = module.driver_module->get_module_id();
  return kModuleOk;
}

int module_size(BrickModule& module, uint32_t& size) {
  if (!module.driver_module) return kModuleFailed;
  size = module.driver_module->get_module_size();
  return kModuleOk;
}

int module_io_map_size(BrickModule& module, uint32_t& size) {
  if (!module.driver_module) return kModuleFailed;
  size = module.driver_module->get_module_io_map_size();
  return kModuleOk;
}

int module_read_io_map(BrickModule& module, uint8_t* buffer, uint32_t offset, uint32_t count) {
  if (!module.driver_module) return kModuleFailed;
  DriverStatus status;
  // The driver takes offset and count before the buffer, unlike this function. Both are uint32_t,
  // so swapping them would still compile.
  module.driver_module->read_io_map(offset, count, buffer, status);
  return status_fatal(status) ? kModuleFailed : kModuleOk;
}

int module_write_io_map(BrickModule& module, const uint8_t* bytes, uint32_t offset, uint32_t count) {
  if (!module.driver_module) return kModuleFailed;
  DriverStatus status;
  module.driver_module->write_io_map(offset, count, bytes, status);
  return status_fatal(status) ? kModuleFailed : kModuleOk;
}

BrickModule link_create_module(BrickConnection& link, const char* name, uint32_t id, uint32_t size,
                               uint32_t io_map_size, int32_t& code) {
  code = 0;
  BrickModule module;
  if (!link.device) {
    code = brickdrv::kNoDevice;
    return module;
  }
  DriverStatus status;
  DriverModule* driver_module = link.device->create_module(name, id, size, io_map_size, status);
  // The pointer is stored only under an ok status, so a nonzero code comes with an empty handle.
  if (status_ok(status))
    module.driver_module = driver_module;
  else
    code = status.code;
  return module;
}

void link_destroy_module(BrickConnection&, BrickModule& module) {
  // A static call, which is why no device is needed and the link goes unused. Copies of the handle
  // are not emptied and must not be used or destroyed afterwards.
  if (module.driver_module) DriverDevice::destroy_module(module.driver_module);
  module = BrickModule{};
}

int32_t module_create(BrickConnection& link, const char* name, uint32_t id, uint32_t size, uint32_t io_map_size,
                      int32_t& code, BrickModule& module) {
  code = 0;
  // Replaces the handle even on failure and does not release what it held, so destroy an old
  // module first.
  module = link_create_module(link, name, id, size, io_map_size, code);
  return code;
}
