/*
 * Opens a Bluetooth link to a brick: the address text becomes a kernel address, connect attempts
 * share one time budget, and the socket that connects goes into a paced StreamTransport.
 * connect_once reports through its return value and errno, so the retry loop saves errno before
 * each pause and puts it back afterwards. Failures of socket() and of connect are mapped to codes
 * separately; bluetooth_socket_check needs only the first mapping.
 */
#include "driver/rfcomm_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "driver/deadline.h"
#include "driver/driver_codes.h"
#include "driver/paced_transport.h"
#include "driver/radio_failure.h"
#include "driver/stream_calls.h"
#include "driver/stream_transport.h"

namespace brickdrv {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int open_socket() {
  // Non-blocking, so that connect_within can bound the wait with poll() instead of hanging in
  // connect().
  return open_stream_socket(current_stream_calls(), kBluetoothFamily, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            kRfcommProtocol);
}

int socket_failure_code(int error_number) {
  switch (error_number) {
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT: return kBluetoothUnavailable;
    case EACCES:
    case EPERM: return kNoAccess;
    default: return kIoError;
  }
}

constexpr int kNoSocket = -2;

// One connection attempt. Returns the connected socket, or -1 (connect
// failed) or kNoSocket (socket() failed) with errno set.
int connect_once(const RfcommAddress& peer, int timeout_ms) {
  const int fd = open_socket();
  if (fd < 0) return kNoSocket;
  const int error = connect_within(current_stream_calls(), fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer,
                                   timeout_ms);
  if (error == 0) return fd;
  ::close(fd);
  // Set after close(), which may change errno itself; connect_within hands back the error as a
  // value.
  errno = error;
  return -1;
}

}  // namespace

bool parse_bluetooth_address(const std::string& text, uint8_t (&bytes)[6]) {
  // Six pairs and five colons; the fixed length also keeps the indexes below in range.
  if (text.size() != 17) return false;
  for (int i = 0; i < 6; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * 3;
    if (i < 5 && text[at + 2] != ':') return false;
    const int high = hex_digit(text[at]);
    const int low = hex_digit(text[at + 1]);
    if (high < 0 || low < 0) return false;
    // Stored back to front: in 00:16:53:AA:BB:CC the pair CC (12 * 16 + 12 = 204) lands in
    // bytes[0]. Text rejected part way leaves the earlier pairs written.
    bytes[5 - i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

std::string bluetooth_address_text(const uint8_t (&bytes)[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[5], bytes[4], bytes[3], bytes[2],
                bytes[1], bytes[0]);
  return text;
}

RfcommAddress make_rfcomm_address(const uint8_t (&bytes)[6], uint8_t channel) {
  RfcommAddress address{};
  address.rc_family = kBluetoothFamily;
  for (int i = 0; i < 6; ++i) address.rc_bdaddr[i] = bytes[i];
  address.rc_channel = channel;
  return address;
}

int bluetooth_socket_check() {
  const int fd = open_socket();
  if (fd < 0) return socket_failure_code(errno);
  ::close(fd);
  return 0;
}

std::unique_ptr<Transport> open_rfcomm_transport(const std::string& address, int timeout_ms, int& error,
                                                 int* failed_errno, int gap_setting_ms,
                                                 const RefusalCheck& after_refusal) {
  if (failed_errno) *failed_errno = 0;
  uint8_t bytes[6];
  if (!parse_bluetooth_address(address, bytes)) {
    error = kBadArgument;
    return nullptr;
  }
  const RfcommAddress peer = make_rfcomm_address(bytes, kBrickRfcommChannel);
  // Right after a close the kernel's old channel, or the brick's, still
  // exists for a moment: a busy or refused connect is tried again after a
  // pause, as long as the budget lasts. A refusal's pause goes to the check,
  // the last one's too, since word of a failed authentication may come a
  // moment after the errno.
  const Deadline budget = Deadline::in_ms(timeout_ms);
  int fd = -1;
  bool after_authentication = false;
  // At most five connects: attempt 0 and four retries.
  for (int attempt = 0;; ++attempt) {
    fd = connect_once(peer, budget.remaining_ms());
    // kNoSocket leaves here too, so a failed socket() is not retried.
    if (fd != -1 || !rfcomm_failure_passes(errno)) break;
    const int refused = errno;
    // With 250 ms left this try is the last: a busy connect ends without sleeping, while the check
    // after a refusal still gets those 250 ms.
    const bool last = attempt == kRfcommConnectRetries || budget.remaining_ms() <= kRfcommRetryPauseMs;
    const int pause = std::min(kRfcommRetryPauseMs, budget.remaining_ms());
    if (refused == ECONNREFUSED && after_refusal) after_authentication = after_refusal(pause);
    else if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    // The check or the sleep may have changed errno, which is read again after the loop.
    errno = refused;
    if (last || after_authentication) break;
  }
  if (fd < 0) {
    const int saved = errno;
    // Stays 0 when socket() failed: only a connect's errno is passed on.
    if (failed_errno && fd != kNoSocket) *failed_errno = saved;
    error = fd == kNoSocket ? socket_failure_code(saved) : rfcomm_connect_failure(saved, after_authentication).code;
    return nullptr;
  }
  error = 0;
  // The transport owns fd from here and closes it in its destructor.
  return pace(std::make_unique<StreamTransport>(fd), turn_around_ms(gap_setting_ms, kDefaultTurnAroundMs));
}

}  // namespace brickdrv
