// The stream transport on whatever a peer writes: receive never writes past
// the caller's buffer, hands out only whole telegrams of 1 to 64 bytes, and
// dropping stale input ends however much is waiting.
// Input: byte 0 sets how many bytes each read returns (1 to 64) and byte 1
// the order of receives, discards and buffer sizes; the rest is the stream.
#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/stream_calls.h"
#include "driver/stream_transport.h"
#include "protocol/wire_constants.h"

namespace {

struct Peer {
  const uint8_t* at = nullptr;
  std::size_t left = 0;
  std::size_t chunk = 1;
  unsigned reads = 0;
};
Peer peer;

ssize_t peer_read(int, void* buffer, std::size_t count) {
  // Now and then the call is interrupted, as a signal would.
  if (++peer.reads % 7 == 0) {
    errno = EINTR;
    return -1;
  }
  if (peer.left == 0) {
    errno = EAGAIN;
    return -1;
  }
  const std::size_t n = std::min({count, peer.left, peer.chunk});
  std::memcpy(buffer, peer.at, n);
  peer.at += n;
  peer.left -= n;
  return static_cast<ssize_t>(n);
}
ssize_t peer_write(int, const void*, std::size_t count) { return static_cast<ssize_t>(count); }
ssize_t peer_send(int, const void*, std::size_t count, int) { return static_cast<ssize_t>(count); }
int peer_poll(pollfd* fds, nfds_t, int) {
  fds[0].revents = peer.left > 0 ? (fds[0].events & POLLIN) : 0;
  return peer.left > 0 ? 1 : 0;
}
int peer_connect(int, const sockaddr*, socklen_t) { return 0; }
const brickdrv::StreamCalls kPeerCalls{peer_read, peer_write, peer_send, peer_poll, peer_connect, ::socket};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  peer = Peer{data + 2, size - 2, static_cast<std::size_t>(data[0] % wire::kMaxTelegram) + 1, 0};
  const uint8_t order = data[1];
  brickdrv::StreamTransport transport(-1, kPeerCalls);
  for (unsigned step = 0; step < 64 && !transport.gone(); ++step) {
    if (order & (1u << (step % 8))) transport.discard_pending();
    // A buffer of exactly the capacity named, so a write past it is caught.
    const std::size_t capacity = (step & 1) ? wire::kMaxTelegram : 1 + (order % wire::kMaxTelegram);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    const int got = transport.receive(buffer.get(), capacity, 0);
    if (got == 0 || got > static_cast<int>(capacity)) std::abort();
    if (got < 0 && peer.left == 0 && step > 0 && !(order & 0x80)) break;
    const uint8_t ping[] = {0x01, 0x9B};
    transport.send(ping, sizeof ping, 0);
  }
  return 0;
}
