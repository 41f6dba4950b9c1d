// A firmware module of the brick, known by name and id; its I/O map is read
// and written at an offset.
#pragma once

#include <cstdint>
#include <string>

#include "driver/device_objects.h"

namespace brickdrv {

struct ModuleFacts {
  std::string name;
  uint32_t id = 0;
  uint32_t size = 0;
  uint32_t io_map_size = 0;
};

// The fields of a REQUEST FIRST/NEXT MODULE reply.
ModuleFacts module_facts_from_reply(const ReplyTelegram& reply);

class DriverModule {
 public:
  DriverModule(DeviceTie tie, ModuleFacts facts) : tie_(std::move(tie)), facts_(std::move(facts)) {}

  void get_name(char* name) const;  // 20 bytes
  uint32_t get_module_id() const { return facts_.id; }
  uint32_t get_module_size() const { return facts_.size; }
  uint32_t get_module_io_map_size() const { return facts_.io_map_size; }

  // Split into as many telegrams as needed. Return the bytes moved; a range
  // outside the map fails with the brick's "out of boundary".
  uint32_t read_io_map(uint32_t offset, uint32_t count, uint8_t* buffer, DriverStatus& status);
  uint32_t write_io_map(uint32_t offset, uint32_t count, const uint8_t* buffer, DriverStatus& status);

 private:
  DeviceTie tie_;
  ModuleFacts facts_;
};

}  // namespace brickdrv
