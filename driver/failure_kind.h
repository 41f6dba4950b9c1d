// What failed, as one stable enumerated meaning for every failure the layers
// below the public API report: the driver's codes (driver_codes.h), a brick
// status byte, and the results of files/ (files/file_failure.h). The public
// API maps each kind to its own error code; a kind keeps its meaning (and
// its name) for good, new ones are added at the end.
//
//   kind                  from
//   none                  kDriverOk, kFileOk, kIterOk, kModuleOk
//   no_brick_found        kNoBrickFound, kSearchExhausted
//   no_device             kNoDevice, kFileNoDriverObject, kIterNoSearch
//   link_closed           kLinkClosed, kOutOfStep
//   timeout               kTimeout (a reply, or a poll past its limit)
//   bad_reply             kShortReply, kMalformedReply, kWrongOpcode, kReplyTooLong, kBadFrameLength
//   bad_argument          kBadArgument, kCommandTooLong, kFileBadMode, kIterBadType, kFileNegativeCount
//   io_error              kIoError, kStalled
//   no_access             kNoAccess
//   busy                  kBusy
//   bluetooth_unavailable kBluetoothUnavailable, kBluetoothOff, kPairingFailed
//   transfer_incomplete   kTransferIncomplete
//   not_open              kNotOpen, kFileNotOpen, kFileNotWritable
//   interrupted           kInterrupted
//   brick_status          kBrickStatusBase - STATUS (the byte in FailureRecord::brick_status)
//   refused               kFileRefused, kFileOpenFailed, kFileReadFailed, kFileWriteFailed,
//                         kIterFailed, kIterStartFailed, kIterAtEnd, kModuleFailed: the driver's
//                         own code, when the caller has it, tells more
//   unknown               anything else
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brickdrv {

enum class FailureKind : uint8_t {
  none,
  no_brick_found,
  no_device,
  link_closed,
  timeout,
  bad_reply,
  bad_argument,
  io_error,
  no_access,
  busy,
  bluetooth_unavailable,
  transfer_incomplete,
  not_open,
  interrupted,
  brick_status,
  refused,
  unknown,
};

// One failure as the layers report it: its kind, the brick's status byte
// when the brick refused, and the driver's code it came from (0 for none).
// It carries no source file or line: those go to the trace.
struct FailureRecord {
  FailureKind kind = FailureKind::none;
  std::optional<uint8_t> brick_status;
  int32_t driver_code = 0;
};

// The record for a driver code (negative), or none for 0 and above. A call
// that reported through a DriverStatus reads as failure_of_driver_code(code);
// a value it returned beside a failed status (the 0x01 fill of a reply that
// never came) is no value.
FailureRecord failure_of_driver_code(int32_t code);

// The record for the result of a checked command (commands/checked_reply.h):
// a brick status byte when positive, a driver code when negative.
FailureRecord failure_of_checked_result(int result);

// "link_closed", "brick_status", ...: the kind's stable name.
const char* failure_kind_name(FailureKind kind);

}  // namespace brickdrv
