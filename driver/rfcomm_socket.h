// A paired brick over Bluetooth: an RFCOMM socket on channel 1, straight
// through the kernel's socket interface. The socket carries the length-prefixed
// framing, so it becomes a StreamTransport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>

#include "driver/transport.h"

namespace brickdrv {

inline constexpr int kBluetoothFamily = 31;  // AF_BLUETOOTH
inline constexpr int kRfcommProtocol = 3;    // BTPROTO_RFCOMM
inline constexpr uint8_t kBrickRfcommChannel = 1;

// The kernel's struct sockaddr_rc (not packed).
struct RfcommAddress {
  sa_family_t rc_family;
  uint8_t rc_bdaddr[6];  // lowest byte first: the text's last pair comes first
  uint8_t rc_channel;
};
static_assert(sizeof(RfcommAddress) == 10, "sockaddr_rc is 10 bytes");
static_assert(offsetof(RfcommAddress, rc_bdaddr) == 2 && offsetof(RfcommAddress, rc_channel) == 8,
              "sockaddr_rc layout");

// "00:16:53:AA:BB:CC" (either case) into the kernel's byte order
// (CC BB AA 53 16 00). False for anything else.
bool parse_bluetooth_address(const std::string& text, uint8_t (&bytes)[6]);

// The address in upper case, as BlueZ writes it.
std::string bluetooth_address_text(const uint8_t (&bytes)[6]);

RfcommAddress make_rfcomm_address(const uint8_t (&bytes)[6], uint8_t channel);

// Whether the kernel offers Bluetooth sockets at all. Returns 0, or the
// negative DriverCode why not (kBluetoothUnavailable, kNoAccess, ...).
int bluetooth_socket_check();

// A busy or refused connect is tried this many times more, this long apart.
inline constexpr int kRfcommConnectRetries = 4;
inline constexpr int kRfcommRetryPauseMs = 300;

// Called after each refused connect (ECONNREFUSED) for the pause before the
// next try: waits up to wait_ms, and says true, sooner, when the refusal
// followed a failed authentication. Tries end then.
using RefusalCheck = std::function<bool(int wait_ms)>;

// Connects to the brick at address within timeout_ms, retries included.
// Returns a transport, or null with a negative DriverCode in error:
// kBadArgument (no address), kBluetoothUnavailable (no Bluetooth sockets),
// and for a failed connect the code of rfcomm_connect_failure (the errno in
// *failed_errno, for the user's reason line; kPairingFailed for a refusal
// after_refusal said true of).
std::unique_ptr<Transport> open_rfcomm_transport(const std::string& address, int timeout_ms, int& error,
                                                 int* failed_errno = nullptr, int gap_setting_ms = -1,
                                                 const RefusalCheck& after_refusal = {});

}  // namespace brickdrv
