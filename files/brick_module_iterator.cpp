#include "files/brick_module_iterator.h"

#include "driver/driver_device.h"
#include "protocol/name_field.h"

int module_iter_name(BrickModuleIterator& iterator, std::string& name) {
  if (!iterator.driver_iterator) return -1;
  char buffer[wire::kNameFieldBytes] = {};
  DriverStatus status;
  iterator.driver_iterator->get_name(buffer, status);
  if (status_fatal(status)) return status.code;
  name = buffer;
  return 0;
}

int module_iter_module(BrickModuleIterator& iterator, BrickModule& module) {
  if (!iterator.driver_iterator) return -1;
  DriverStatus status;
  DriverModule* driver_module = iterator.driver_iterator->get_module(status);
  if (status_fatal(status)) return -1;
  module.driver_module = driver_module;
  return 0;
}

int module_iter_advance(BrickModuleIterator& iterator) {
  if (!iterator.driver_iterator) return -1;
  DriverStatus status;
  iterator.driver_iterator->advance(status);
  return status_fatal(status) ? -1 : 0;
}

BrickModuleIterator link_create_module_iterator(BrickConnection& link, const char* pattern, int32_t& code) {
  code = 0;
  BrickModuleIterator iterator;
  if (!link.device) {
    code = brickdrv::kNoDevice;
    return iterator;
  }
  DriverStatus status;
  DriverModuleSearch* search = link.device->create_module_search(pattern, status);
  if (status_ok(status))
    iterator.driver_iterator = search;
  else
    code = status.code;
  return iterator;
}

void link_destroy_module_iterator(BrickConnection&, BrickModuleIterator& iterator) {
  if (iterator.driver_iterator) DriverDevice::destroy_module_search(iterator.driver_iterator);
  iterator = BrickModuleIterator{};
}

int32_t module_iter_create(BrickConnection& link, const char* pattern, BrickModuleIterator& iterator) {
  int32_t code = 0;
  iterator = link_create_module_iterator(link, pattern, code);
  return code;
}
