#include "tarvik/impl/outcome.h"

#include "driver/driver_codes.h"
#include "driver/driver_device.h"
#include "driver/failure_kind.h"

namespace tarvik::inline v0::detail {

namespace {

// The public code of each failure kind the layers report: the one table.
//   kind                   Errc
//   no_brick_found         not_found
//   no_device, not_open    not_open (no brick, or a file that is not open)
//   link_closed            link_lost (also a link out of step)
//   timeout                no_reply
//   bad_reply, transfer_incomplete, refused, unknown   bad_reply
//   bad_argument           bad_argument
//   io_error               io_error
//   no_access              no_access
//   busy                   busy
//   bluetooth_unavailable  radio_failed
//   interrupted            cancelled
//   brick_status           by the byte (Error::refused): brick_refused, no_message, no_space, already_exists
Errc errc_of(brickdrv::FailureKind kind) {
  using brickdrv::FailureKind;
  switch (kind) {
    case FailureKind::none: return Errc::ok;
    case FailureKind::no_brick_found: return Errc::not_found;
    case FailureKind::no_device:
    case FailureKind::not_open: return Errc::not_open;
    case FailureKind::link_closed: return Errc::link_lost;
    case FailureKind::timeout: return Errc::no_reply;
    case FailureKind::bad_argument: return Errc::bad_argument;
    case FailureKind::io_error: return Errc::io_error;
    case FailureKind::no_access: return Errc::no_access;
    case FailureKind::busy: return Errc::busy;
    case FailureKind::bluetooth_unavailable: return Errc::radio_failed;
    case FailureKind::interrupted: return Errc::cancelled;
    case FailureKind::brick_status:  // worded by Error::refused
    case FailureKind::bad_reply:
    case FailureKind::transfer_incomplete:
    case FailureKind::refused:
    case FailureKind::unknown: break;
  }
  return Errc::bad_reply;
}

}  // namespace

Error error_of_code(int32_t code, const BrickConnection* link) {
  const brickdrv::FailureRecord failure = brickdrv::failure_of_driver_code(code);
  if (failure.brick_status) return Error::refused(*failure.brick_status);
  // A failure whose code went missing on the way is still a failure.
  const Errc errc = code >= 0 ? Errc::bad_reply : errc_of(failure.kind);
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
