#include "driver/radio_failure.h"

#include <cerrno>
#include <cstring>

#include "driver/driver_codes.h"

namespace brickdrv {

namespace {

constexpr RadioFailure kOffOrAway{kNoBrickFound, "no answer: the brick is switched off or out of range",
                                  "switch it on and bring it within a few metres"};
constexpr RadioFailure kBusyElsewhere{kBusy, "the brick is busy with another host",
                                      "end that connection (or switch the brick off and on) and try again"};
constexpr RadioFailure kRefused{kBusy, "the brick refused the connection: another host holds it, or it is "
                                       "still closing the last one",
                                "wait a few seconds and try again"};
// The brick keeps its own half of a pairing: pairing this machine alone again
// fails until the brick forgets it too. Both sides ask for the PIN.
constexpr RadioFailure kPairing{kPairingFailed, "pairing failed",
                                "pair again on both sides: delete this machine from the brick's contacts "
                                "(Bluetooth, Contacts), bluetoothctl: remove ADDRESS, then pair ADDRESS, "
                                "with PIN 1234 on the brick and on this machine"};
constexpr RadioFailure kAdapterOff{kBluetoothOff, "Bluetooth is switched off or blocked",
                                   "switch it on (bluetoothctl power on) and unblock it (rfkill unblock bluetooth)"};

}  // namespace

RadioFailure rfcomm_connect_failure(int error_number, bool after_authentication) {
  // The kernel refuses a connect whose authentication failed with the same
  // errno as a brick still closing its last channel.
  if (error_number == ECONNREFUSED && after_authentication) return kPairing;
  switch (error_number) {
    case EHOSTDOWN:  // the page went unanswered
    case ETIMEDOUT:  // no answer within the connect time-out
    case ENOENT:
      return kOffOrAway;
    case EBUSY: return kBusyElsewhere;
    case ECONNREFUSED: return kRefused;
    case EACCES:  // authentication failed: the brick's link key no longer matches
    case EPERM:
    case EBADE:  // no key: one side forgot the pairing
    case EKEYREJECTED:
    case EKEYEXPIRED:
      return kPairing;
    case EHOSTUNREACH:  // the adapter is down or blocked
    case ENETDOWN:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
    case ENODEV:
    case ERFKILL:
      return kAdapterOff;
    default: return {kIoError, nullptr, "try again; TARVIK_TRACE=1 tells more"};
  }
}

bool rfcomm_failure_passes(int error_number) { return error_number == EBUSY || error_number == ECONNREFUSED; }

std::string radio_failure_line(const std::string& address, int error_number, bool after_authentication) {
  const RadioFailure failure = rfcomm_connect_failure(error_number, after_authentication);
  std::string hint = failure.hint;
  for (std::size_t at; (at = hint.find("ADDRESS")) != std::string::npos;) hint.replace(at, 7, address);
  return "Bluetooth brick " + address + ": " +
         (failure.reason ? failure.reason : std::strerror(error_number)) + ": " + hint;
}

}  // namespace brickdrv
