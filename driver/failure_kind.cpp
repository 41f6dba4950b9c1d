/*
 * Reduces the many driver codes to a few failure kinds. A checked command's result is first
 * brought into driver code form, so both entry points share one mapping and a brick's status byte
 * ends up in the same field either way. The names are a separate table that has to grow with the
 * enum.
 */
#include "driver/failure_kind.h"

#include "driver/driver_codes.h"

namespace brickdrv {

FailureRecord failure_of_driver_code(int32_t code) {
  FailureRecord record;
  record.driver_code = code;
  // Success returns a fresh record, so a positive code is not kept in driver_code.
  if (code >= 0) return {};
  // Brick statuses fill a block of 256 codes counting down from kBrickStatusBase, so a range test
  // takes them out before the switch.
  if (code <= kBrickStatusBase && code >= kBrickStatusBase - 0xFF) {
    record.kind = FailureKind::brick_status;
    // Subtracting undoes the offset: kBrickStatusBase - 0x20 gives status 0x20, and the base
    // itself gives 0.
    record.brick_status = static_cast<uint8_t>(kBrickStatusBase - code);
    return record;
  }
  switch (code) {
    case kNoBrickFound:
    case kSearchExhausted: record.kind = FailureKind::no_brick_found; break;
    case kNoDevice: record.kind = FailureKind::no_device; break;
    case kLinkClosed:
    case kOutOfStep: record.kind = FailureKind::link_closed; break;
    case kTimeout: record.kind = FailureKind::timeout; break;
    case kShortReply:
    case kMalformedReply:
    case kWrongOpcode:
    case kReplyTooLong:
    case kBadFrameLength: record.kind = FailureKind::bad_reply; break;
    case kBadArgument:
    case kCommandTooLong: record.kind = FailureKind::bad_argument; break;
    case kIoError:
    case kStalled: record.kind = FailureKind::io_error; break;
    case kNoAccess: record.kind = FailureKind::no_access; break;
    case kBusy: record.kind = FailureKind::busy; break;
    case kBluetoothUnavailable:
    case kBluetoothOff:
    case kPairingFailed: record.kind = FailureKind::bluetooth_unavailable; break;
    case kTransferIncomplete: record.kind = FailureKind::transfer_incomplete; break;
    case kNotOpen: record.kind = FailureKind::not_open; break;
    case kInterrupted: record.kind = FailureKind::interrupted; break;
    // The kind is lost here but not the number: driver_code still holds the original value.
    default: record.kind = FailureKind::unknown; break;
  }
  return record;
}

FailureRecord failure_of_checked_result(int result) {
  // The sign tells the two number spaces apart: zero and negative values are driver codes already,
  // a positive one is a status byte.
  if (result <= 0) return failure_of_driver_code(result);
  return failure_of_driver_code(brick_status_code(static_cast<uint8_t>(result)));
}

const char* failure_kind_name(FailureKind kind) {
  // Without a default label, compilers can warn when a new kind has no name here; the return after
  // the switch covers values outside the enum.
  switch (kind) {
    case FailureKind::none: return "none";
    case FailureKind::no_brick_found: return "no_brick_found";
    case FailureKind::no_device: return "no_device";
    case FailureKind::link_closed: return "link_closed";
    case FailureKind::timeout: return "timeout";
    case FailureKind::bad_reply: return "bad_reply";
    case FailureKind::bad_argument: return "bad_argument";
    case FailureKind::io_error: return "io_error";
    case FailureKind::no_access: return "no_access";
    case FailureKind::busy: return "busy";
    case FailureKind::bluetooth_unavailable: return "bluetooth_unavailable";
    case FailureKind::transfer_incomplete: return "transfer_incomplete";
    case FailureKind::not_open: return "not_open";
    case FailureKind::interrupted: return "interrupted";
    case FailureKind::brick_status: return "brick_status";
    case FailureKind::refused: return "refused";
    case FailureKind::unknown: return "unknown";
  }
  return "unknown";
}

}  // namespace brickdrv
