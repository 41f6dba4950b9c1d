/*
 * Opens a listening TCP socket: the host resolves to a list of addresses, these are tried in turn,
 * and the first that both binds and listens is kept. The port is then read back from the socket.
 * If none works, the errno of the last one tried goes into the error text.
 */
#include "protocol/tcp_listen.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wire {

namespace {

// Enough for a burst of clients (a page's many streams) to wait for accept.
constexpr int kListenBacklog = 128;

// Lets a system message follow the colon of place: "Address already in use" becomes "address
// already in use".
std::string lower_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

int listen_tcp(const std::string& host, int port, int& bound_port, std::string& error) {
  // An IPv6 host holds colons itself, so brackets set it off from the port: ::1 and 80 give
  // [::1]:80.
  const std::string place = "cannot listen on " + (host.find(':') == std::string::npos ? host : "[" + host + "]") +
                            ":" + std::to_string(port) + ": ";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); failed != 0) {
    error = place + lower_first(::gai_strerror(failed));
    return -1;
  }
  int fd = -1;
  int why = 0;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      why = errno;
      continue;
    }
    // SO_REUSEADDR only lets a restart bind past connections still closing;
    // unlike SO_REUSEPORT it lets no second program listen on the port.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, kListenBacklog) == 0) break;
    // Saved before close, which may overwrite errno.
    why = errno;
    ::close(fd);
    // Back to -1, so that running out of addresses shows after the loop.
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    error = place + lower_first(std::strerror(why));
    return -1;
  }
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound_port = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                          : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return fd;
}

}  // namespace wire
