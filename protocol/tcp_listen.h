// A listening TCP socket for the servers that share it (the simulated
// brick's stream server, the HTTP servers, the brick sharing endpoint).
#pragma once

#include <string>

namespace wire {

// Listens on host:port (TCP), non-blocking and closed on exec. Writes the
// bound port to bound_port (useful with port 0). Returns the descriptor, or
// -1 with the reason in error ("cannot listen on HOST:PORT: address already
// in use"). A port another socket listens on is never shared.
int listen_tcp(const std::string& host, int port, int& bound_port, std::string& error);
inline int listen_tcp(const std::string& host, int port, int& bound_port) {
  std::string error;
  return listen_tcp(host, port, bound_port, error);
}

}  // namespace wire
