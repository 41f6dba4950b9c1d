// A raw HTTP client on loopback for the tests of the live page and its
// server: sends bytes as given and reads what comes back, every wait bounded.
// Header only, so the benchmarks can use it too.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_socket.h"

namespace testing_support {

class HttpPeer {
 public:
  // receive_buffer > 0: a small kernel buffer, for a reader that falls behind.
  explicit HttpPeer(int port, int receive_buffer = 0, const char* ipv4 = "127.0.0.1")
      : fd_(connect_loopback(port, receive_buffer, ipv4)) {}
  ~HttpPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  HttpPeer(const HttpPeer&) = delete;
  HttpPeer& operator=(const HttpPeer&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(std::string_view bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until what came (from byte `from` on) holds needle; false at the
  // end of the stream or after timeout_ms.
  bool read_until(std::string_view needle, int timeout_ms, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received_.size() < from || received_.find(needle, from) == std::string::npos)
      if (!read_some(end)) return false;
    return true;
  }
  // Reads until the server closes the connection (true) or timeout_ms pass.
  bool read_to_end(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_some(end)) {
    }
    return ended_;
  }
  const std::string& received() const { return received_; }

 private:
  bool read_some(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[8192];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int fd_ = -1;
  bool ended_ = false;
  std::string received_;
};

// A request with its Host and, for a body or a POST, its Content-Length;
// headers: more lines, each ending in CRLF.
inline std::string request_text(int port, const std::string& method, const std::string& path, const std::string& body = "",
                                const std::string& headers = "") {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers;
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return request + "\r\n" + body;
}

inline int status_of(const std::string& response) { return response.size() > 12 ? std::atoi(response.c_str() + 9) : 0; }

// The number after marker in text ("on 127.0.0.1:" in a line that names
// a port), -1 when marker is not there.
inline int port_after(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
}

// The whole response to one GET (empty when none came within timeout_ms).
inline std::string http_get(int port, const std::string& path, int timeout_ms = 10000) {
  HttpPeer peer(port);
  if (!peer.connected() || !peer.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return "";
  return peer.read_to_end(timeout_ms) ? peer.received() : "";
}

}  // namespace testing_support
