// Opening a TCP connection that carries the Bluetooth framing.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/brick_list.h"
#include "driver/driver_codes.h"
#include "driver/medium_table.h"
#include "driver/paced_transport.h"
#include "driver/open_run.h"
#include "driver/stream_calls.h"
#include "driver/stream_transport.h"

namespace brickdrv {

// Resolves the host, then tries its addresses in the resolver's order until one connects and, when
// first_line is given, takes that line. Only that socket is wrapped in a StreamTransport; the
// others are closed here.
std::unique_ptr<Transport> open_tcp_transport(const std::string& host, const std::string& port, int timeout_ms,
                                              int& error, int gap_setting_ms, std::string* why,
                                              const std::string& first_line) {
  auto note_open_failure = [why](const std::string& reason) {
    if (why) *why = reason;
  };
  // Preset, so that failing paths need only return; cleared once a transport exists.
  error = kNoBrickFound;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port must be digits; service names such as "http" are not looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
    note_open_failure("no such host");
    return nullptr;
  }
  int refused = 0;  // why the last address would not connect
  std::unique_ptr<Transport> transport;
  for (addrinfo* ai = found; ai && !transport; ai = ai->ai_next) {
    // Non-blocking from creation, as StreamTransport requires of the descriptor it is given.
    const int fd = open_stream_socket(current_stream_calls(), ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    refused = connect_within(current_stream_calls(), fd, ai->ai_addr, ai->ai_addrlen, timeout_ms);
    if (refused == 0) {
      // One small telegram at a time: do not let Nagle hold a command back
      // while the brick delays its acknowledgement of the previous one.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // A fresh socket's buffer takes the short line whole.
      if (!first_line.empty() &&
          ::send(fd, first_line.data(), first_line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(first_line.size())) {
        refused = errno ? errno : EIO;
        ::close(fd);
        // transport is still null here, so the loop goes on to the next address.
        continue;
      }
      // The transport owns fd from here on, and being non-null it ends the loop.
      transport = std::make_unique<StreamTransport>(fd);
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (transport) error = 0;
  else if (refused == ECONNREFUSED) note_open_failure("connection refused");
  else if (refused == ETIMEDOUT) note_open_failure("no answer within " + std::to_string(timeout_ms) + " ms");
  else if (refused != 0) note_open_failure(std::strerror(refused));
  return pace_when_seen(std::move(transport), gap_setting_ms);
}

namespace {

constexpr int kConnectTimeoutMs = 3000;

// Accepts 1 to 65535. The five-character limit also keeps std::stoi from overflowing: "99999"
// still converts and then fails the range check.
bool valid_port(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  // unsigned char, because std::isdigit is undefined for negative values.
  for (unsigned char c : port)
    if (!std::isdigit(c)) return false;
  return std::stoi(port) > 0 && std::stoi(port) <= 65535;
}

// Splits HOST:PORT into entry. The port is checked last, so entry may already be changed when this
// returns false.
bool parse_tcp_entry(const std::string& rest, bool bare, BrickEntry& entry) {
  if (bare) return false;
  // The last colon separates the port, so an IPv6 host keeps its own: "::1:5000" gives "::1" and
  // "5000".
  const auto last = rest.rfind(':');
  if (last == std::string::npos || last == 0) return false;
  entry.path = rest.substr(0, last);
  entry.port = rest.substr(last + 1);
  if (entry.path.size() > 2 && entry.path.front() == '[' && entry.path.back() == ']')
    entry.path = entry.path.substr(1, entry.path.size() - 2);  // [::1]:PORT
  return valid_port(entry.port);
}

// place is filled in before connecting, so the caller has it after a failure too; the reason goes
// to run.notes.open_failure, and the local error code is dropped.
std::unique_ptr<Transport> open_tcp_entry(const BrickEntry& entry, OpenRun& run, std::string& place) {
  place = entry.path + ":" + entry.port;
  int error = 0;
  // A shared brick's endpoint takes its token as the connection's first line.
  const std::string& token = run.settings.tcp_token;
  return open_tcp_transport(entry.path, entry.port, kConnectTimeoutMs, error, run.settings.bt_gap_ms,
                            &run.notes.open_failure, token.empty() ? std::string() : "TARVIK-TOKEN " + token + "\n");
}

}  // namespace

// extern is needed because a const object at namespace scope is otherwise local to its source
// file. The table entry is how code elsewhere reaches the two functions above.
extern const Medium kTcpMedium{"tcp", "BT", false, parse_tcp_entry, open_tcp_entry};

}  // namespace brickdrv
