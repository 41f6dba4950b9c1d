#include "tarvik/impl/outcome.h"

#include "driver/driver_codes.h"
#include "driver/driver_device.h"

namespace tarvik::inline v0::detail {

namespace {

Errc errc_of(int32_t code) {
  switch (code) {
    case brickdrv::kDriverOk: return Errc::ok;
    case brickdrv::kNoBrickFound:
    case brickdrv::kSearchExhausted: return Errc::not_found;
    case brickdrv::kNoDevice: return Errc::not_open;
    case brickdrv::kLinkClosed: return Errc::link_lost;
    case brickdrv::kTimeout: return Errc::no_reply;
    case brickdrv::kCommandTooLong:
    case brickdrv::kBadArgument: return Errc::bad_argument;
    case brickdrv::kNoAccess: return Errc::no_access;
    case brickdrv::kBusy: return Errc::busy;
    case brickdrv::kBluetoothUnavailable:
    case brickdrv::kPairingFailed:
    case brickdrv::kBluetoothOff: return Errc::radio_failed;
    case brickdrv::kInterrupted: return Errc::cancelled;
    case brickdrv::kIoError:
    case brickdrv::kStalled: return Errc::io_error;
    default: return Errc::bad_reply;  // short, malformed, another opcode, out of step, incomplete
  }
}

}  // namespace

Error error_of_code(int32_t code, const BrickConnection* link) {
  if (code <= brickdrv::kBrickStatusBase && code >= brickdrv::kBrickStatusBase - 0xFF)
    return Error::refused(static_cast<std::uint8_t>(brickdrv::kBrickStatusBase - code));
  // A failure whose code went missing on the way is still a failure.
  const Errc errc = code >= 0 ? Errc::bad_reply : errc_of(code);
  if (errc == Errc::no_reply && link != nullptr && link->device != nullptr)
    return Error(errc, "the brick did not answer within " + std::to_string(link->device->reply_timeout_ms()) + " ms");
  return Error(errc, brickdrv::driver_code_message(code));
}

void begin_call(BrickConnection& link) { link.status = DriverStatus{}; }

Result<void> outcome(const BrickConnection& link) {
  if (status_fatal(link.status)) return error_of_code(link.status.code, &link);
  return {};
}

Result<void> checked_outcome(int result, const BrickConnection& link) {
  if (result == 0) return {};
  if (result > 0) return Error::refused(static_cast<std::uint8_t>(result));
  return error_of_code(result, &link);
}

Error out_of_range(std::string_view name, long long low, long long high, std::string_view unit, long long got) {
  std::string message = std::string(name) + " must be " + std::to_string(low) + " to " + std::to_string(high);
  if (!unit.empty()) message += " " + std::string(unit);
  return Error(Errc::bad_argument, message + " (got " + std::to_string(got) + ")");
}

Error bad_argument(std::string_view name, std::string_view why) {
  return Error(Errc::bad_argument, std::string(name) + ": " + std::string(why));
}

}  // namespace tarvik::inline v0::detail
