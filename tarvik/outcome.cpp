#include "tarvik/impl/outcome.h"

#include "driver/driver_codes.h"

namespace tarvik::impl {

Error error_of_code(int32_t code) { return Error{code, brickdrv::driver_code_message(code)}; }

void begin_call(BrickConnection& link) { link.status = DriverStatus{}; }

Result<void> outcome(const BrickConnection& link) {
  if (status_fatal(link.status)) return error_of_code(link.status.code);
  return {};
}

Result<void> checked_outcome(int result) {
  if (result == 0) return {};
  if (result > 0) return error_of_code(brickdrv::brick_status_code(static_cast<uint8_t>(result)));
  return error_of_code(result);
}

Error refused(const std::string& why) { return Error{brickdrv::kBadArgument, why}; }

}  // namespace tarvik::impl
