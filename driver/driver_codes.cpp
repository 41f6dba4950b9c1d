/*
 * Gives the English text for a driver result code, from the switch for the driver's own failures
 * or from the protocol layer for a status byte the brick sent, and writes such a code into a
 * status record.
 */
#include "driver/driver_codes.h"


#include "driver/driver_status.h"
#include "protocol/status_codes.h"

namespace brickdrv {

const char* driver_code_message(int32_t code) {
  if (code >= 0) return "success";
  // Codes from -1255 to -1000 hold a brick's status byte: -1135 gives -1000 + 1135 = 135, which is
  // 0x87. The range test has to come before the cast, which would silently drop the upper bits of
  // a larger difference.
  if (code <= kBrickStatusBase - 0x00 && code >= kBrickStatusBase - 0xFF)
    return wire::status_message(static_cast<uint8_t>(kBrickStatusBase - code));
  switch (code) {
    case kNoBrickFound: return "no brick found";
    case kSearchExhausted: return "no more bricks in the search";
    case kNoDevice: return "no device";
    case kLinkClosed: return "the link to the brick is gone";
    case kTimeout: return "the brick did not answer in time";
    case kShortReply: return "the brick's reply is too short";
    case kMalformedReply: return "the brick's answer is not a reply";
    case kWrongOpcode: return "the brick answered another command";
    case kReplyTooLong: return "the reply does not fit the buffer";
    case kCommandTooLong: return "the command is longer than a telegram";
    case kBadArgument: return "bad argument";
    case kIoError: return "input/output error";
    case kBadFrameLength: return "bad telegram length on the link";
    case kNoAccess: return "no permission to open the brick";
    case kBusy: return "the brick is held by another program";
    case kStalled: return "the USB endpoint stalled";
    case kBluetoothUnavailable: return "Bluetooth unavailable";
    case kTransferIncomplete: return "the transfer was incomplete";
    case kNotOpen: return "the file is not open";
    case kInterrupted: return "interrupted";
    case kOutOfStep: return "the link is out of step (a telegram cut short, or the other end keeps sending)";
    case kPairingFailed: return "pairing with the brick failed";
    case kBluetoothOff: return "Bluetooth is switched off";
    default: return "unknown failure";
  }
}

void set_status(DriverStatus& status, int32_t code, const char*, int) {
  // A failure is its code; where in the driver it arose is the trace's
  // business (DriverDevice traces each failed exchange), not the record's.
  status.code = code;
  // Both fields are overwritten on success and failure alike, so a record used again shows no
  // place left by an earlier writer.
  status.file_name[0] = '\0';
  status.line = 0;
}

}  // namespace brickdrv
