// Where a sharing server listens: "HOST:PORT", "[V6]:PORT" or ":PORT"
// (loopback), and whether that place is reachable from this machine only.
#pragma once

#include <string>

namespace server {

struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

// False with the reason when text is no such place.
bool parse_listen_address(const std::string& text, ListenAddress& address, std::string& error);

// 127.0.0.0/8, ::1 and "localhost": no other machine reaches them.
bool is_loopback(const std::string& host);

}  // namespace server
