// A raw client of a brick's TCP place (tarvik-sim --listen, tarvik serve
// --listen): one length-framed telegram out, its framed reply in. Header
// only, so the benchmarks can use it too.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// Every later wait for a reply on fd ends after timeout_ms.
inline void bound_reply_waits(int fd, int timeout_ms) {
  const timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// The reply to telegram without its length bytes; empty when none came whole.
inline std::vector<std::uint8_t> framed_exchange(int fd, const std::vector<std::uint8_t>& telegram) {
  std::vector<std::uint8_t> framed{static_cast<std::uint8_t>(telegram.size()), 0};
  framed.insert(framed.end(), telegram.begin(), telegram.end());
  if (::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(framed.size())) return {};
  std::uint8_t reply[66];
  std::size_t got = 0;
  while (got < 2 || got < 2u + reply[0]) {
    const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  return {reply + 2, reply + got};
}

}  // namespace testing_support
