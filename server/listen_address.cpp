/*
 * Splits a listen address at its last colon into host and port, and tells loopback hosts from
 * others by parsing them as numeric addresses. Apart from "localhost", no name is looked up.
 */
#include "server/listen_address.h"

#include <arpa/inet.h>
#include <charconv>

namespace server {

bool parse_listen_address(const std::string& text, ListenAddress& address, std::string& error) {
  // The last colon, since an IPv6 host has its own: "[::1]:8080" gives "[::1]" and "8080".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    error = "not HOST:PORT: " + text;
    return false;
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  const std::string port = text.substr(colon + 1);
  int value = -1;
  const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first non-digit, so end must reach the end of the text: "80x" is
  // refused.
  if (port.empty() || failed != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
    error = "not a port from 0 to 65535: " + port;
    return false;
  }
  address = {host, value};
  return true;
}

bool is_loopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace server
