// The driver's failure codes: one named constant for each kind of failure.
// Whoever adds a code adds its message to driver_code_message as well.
#pragma once

#include <cstdint>

namespace brickdrv {

enum DriverCode : int32_t {
  kDriverOk = 0,
  kNoBrickFound = -101,       // a search found nothing
  kSearchExhausted = -102,    // the search has moved past its last brick
  kNoDevice = -103,           // no device, search or object to work on
  kLinkClosed = -104,         // the link is gone: peer closed, unplugged, switched off
  kTimeout = -105,            // no (whole) reply within the time-out
  kShortReply = -106,         // the reply is shorter than its opcode's fields
  kMalformedReply = -107,     // not a reply telegram
  kWrongOpcode = -108,        // the reply echoes another opcode
  kReplyTooLong = -109,       // the reply does not fit the caller's buffer
  kCommandTooLong = -110,     // more than a telegram can carry
  kBadArgument = -111,        // empty command, bad name, impossible size
  kIoError = -112,            // the system refused a read or write
  kBadFrameLength = -113,     // a length prefix of 0 or more than 64 bytes
  kNoAccess = -114,           // no permission to open the brick
  kBusy = -115,               // another program holds the brick
  kStalled = -116,            // a USB endpoint stalled
  kBluetoothUnavailable = -117,  // the machine has no Bluetooth
  kTransferIncomplete = -118,    // a file or map transfer moved fewer bytes than asked
  kNotOpen = -119,               // the file holds no open handle on the brick
  kInterrupted = -120,           // a stop was requested while waiting (Ctrl-C, a signal)
  kOutOfStep = -121,             // a telegram went out cut short: the stream is out of step
  kPairingFailed = -131,         // the brick turned the radio link down: the pairing is not (or no longer) good
  kBluetoothOff = -132,          // the machine's Bluetooth is switched off or blocked
  // A brick that answered a system command with a status other than success:
  // kBrickStatusBase minus the status byte (0x87 "file not found" is -1135).
  kBrickStatusBase = -1000,
};

inline constexpr int32_t brick_status_code(uint8_t status) { return kBrickStatusBase - status; }

// A short English text for a code, for messages and traces.
const char* driver_code_message(int32_t code);

}  // namespace brickdrv
