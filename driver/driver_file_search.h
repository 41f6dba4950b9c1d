// A search through the brick's files by a name pattern ("*.*", "*.rxe",
// "name.*", a full name). It stands on its first match once created.
#pragma once

#include <cstdint>
#include <string>

#include "driver/device_objects.h"

namespace brickdrv {

class DriverFile;

class DriverFileSearch {
 public:
  DriverFileSearch(DeviceTie tie, uint8_t handle, std::string name, uint32_t size);
  ~DriverFileSearch();  // closes the search handle unless the brick closed it
  DriverFileSearch(const DriverFileSearch&) = delete;
  DriverFileSearch& operator=(const DriverFileSearch&) = delete;

  // A new file object for the current match, the caller's to destroy; it
  // lives on independently of the search.
  DriverFile* get_file(DriverStatus& status);
  // Moves to the next match. Past the last one it fails with the brick's
  // "file not found", and the brick closes the handle.
  void advance(DriverStatus& status);
  // Once the search ran out, both fail with kSearchExhausted and leave the
  // buffer unchanged.
  void get_name(char* name, DriverStatus& status);  // 20 bytes
  uint32_t get_size(DriverStatus& status);

 private:
  DeviceTie tie_;
  uint8_t handle_;
  bool handle_open_ = true;
  bool exhausted_ = false;
  std::string name_;
  uint32_t size_;
};

}  // namespace brickdrv
