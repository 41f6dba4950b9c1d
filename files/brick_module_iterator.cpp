/*
 * Walks the brick's firmware modules by wrapping the shared search calls in module result codes.
 * Create starts the search, name and module read the current match, advance moves on, and destroy
 * ends it.
 */
#include "files/brick_module_iterator.h"

int module_iter_name(BrickModuleIterator& iterator, std::string& name) {
  if (!iterator.driver_iterator) return kModuleFailed;
  return search_name(iterator, name);
}

int module_iter_module(BrickModuleIterator& iterator, BrickModule& module) {
  if (!iterator.driver_iterator) return kModuleFailed;
  DriverModule* driver_module = search_current(iterator);
  if (!driver_module) return kModuleFailed;
  // The object is new on each call, so two calls on one match need two releases. A module already
  // held in the handle is overwritten, not released.
  module.driver_module = driver_module;
  return kModuleOk;
}

int module_iter_advance(BrickModuleIterator& iterator) {
  if (!iterator.driver_iterator) return kModuleFailed;
  return search_advance(iterator) == 0 ? kModuleOk : kModuleFailed;
}

BrickModuleIterator link_create_module_iterator(BrickConnection& link, const char* pattern, int32_t& code) {
  BrickModuleIterator iterator;
  code = search_start(link, pattern, iterator);
  return iterator;
}

void link_destroy_module_iterator(BrickConnection&, BrickModuleIterator& iterator) { search_release(iterator); }

int32_t module_iter_create(BrickConnection& link, const char* pattern, BrickModuleIterator& iterator) {
  int32_t code = 0;
  // An earlier search in the handle is lost here unless it was destroyed first.
  iterator = link_create_module_iterator(link, pattern, code);
  return code;
}
