// A search through the brick's firmware modules by a name pattern ("*.mod",
// "Output.mod"). It stands on its first match once created.
#pragma once

#include <cstdint>

#include "driver/driver_module.h"

namespace brickdrv {

class DriverModuleSearch {
 public:
  DriverModuleSearch(DeviceTie tie, uint8_t handle, ModuleFacts current);
  ~DriverModuleSearch();  // closes the module handle unless the brick closed it
  DriverModuleSearch(const DriverModuleSearch&) = delete;
  DriverModuleSearch& operator=(const DriverModuleSearch&) = delete;

  // A new module object for the current match, the caller's to destroy.
  DriverModule* get_module(DriverStatus& status);
  // Past the last match it fails with the brick's "module not found", and
  // the brick closes the handle.
  void advance(DriverStatus& status);
  // Once the search ran out: kSearchExhausted, the buffer unchanged.
  void get_name(char* name, DriverStatus& status);  // 20 bytes

 private:
  DeviceTie tie_;
  uint8_t handle_;
  bool handle_open_ = true;
  bool exhausted_ = false;
  ModuleFacts current_;
};

}  // namespace brickdrv
