// Why a connection over the radio failed, in the user's words. Each errno a
// Bluetooth connect can end with reads as what the user sees on the brick or
// the machine (switched off, busy, pairing, adapter blocked) and what to do
// about it, so no radio failure borrows the wording of a USB one.
#pragma once

#include <string>

namespace brickdrv {

struct RadioFailure {
  int code;            // the DriverCode the connect reports
  const char* reason;  // "the brick is switched off or out of range"
  const char* hint;    // what to do about it
};

// The reading of a failed RFCOMM connect's errno. after_authentication: BlueZ
// said that authenticating the brick failed (bluetooth_auth_watch.h), which
// makes a refusal a pairing problem; the kernel's own errnos for that
// (EACCES, EBADE, ...) are one whatever BlueZ says.
RadioFailure rfcomm_connect_failure(int error_number, bool after_authentication = false);

// EBUSY, ECONNREFUSED: the brick is still closing the link before, or another
// host holds it for a moment; worth another try after a pause.
bool rfcomm_failure_passes(int error_number);

// The line a user is told: "Bluetooth brick ADDRESS: REASON: HINT".
std::string radio_failure_line(const std::string& address, int error_number, bool after_authentication = false);

}  // namespace brickdrv
