// The driver's status record: every driver call reports its outcome here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brickdrv {

struct DriverStatus {
  int32_t code = 0;            // negative: the operation failed
  char file_name[104] = {};    // the driver leaves it empty; commands/ names a failure it found itself here
  int32_t line = 0;            // always 0
};

static_assert(sizeof(DriverStatus) == 112, "the status record is 112 bytes");
static_assert(offsetof(DriverStatus, file_name) == 4 && offsetof(DriverStatus, line) == 108,
              "status record layout");

// Records a code (the place is not recorded: failures are traced instead).
void set_status(DriverStatus& status, int32_t code, const char* file, int line);

}  // namespace brickdrv

#define DRIVER_SET_STATUS(status, code) ::brickdrv::set_status((status), (code), __FILE__, __LINE__)
