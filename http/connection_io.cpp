/*
 * Moves a plain connection's bytes with recv and send and turns their return values and errno into
 * an IoResult.
 */
#include "http/connection_io.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace http {

namespace {

IoResult outcome(ssize_t moved) {
  if (moved > 0) return {IoStatus::kDone, static_cast<std::size_t>(moved)};
  if (moved == 0) return {IoStatus::kEnd, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {IoStatus::kWait, 0};
  return {IoStatus::kFailed, 0};
}

}  // namespace

ConnectionIo::~ConnectionIo() {
  if (fd_ >= 0) ::close(fd_);
}

IoResult ConnectionIo::read(char* into, std::size_t size) { return outcome(::recv(fd_, into, size, MSG_DONTWAIT)); }

IoResult ConnectionIo::write(const char* data, std::size_t size) {
  // Without MSG_NOSIGNAL a write to a peer that has gone would raise SIGPIPE, which by default
  // ends the process, rather than return an error.
  const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent == 0) return {IoStatus::kWait, 0};  // nothing taken is no end
  return outcome(sent);
}

void ConnectionIo::end_writing() { ::shutdown(fd_, SHUT_WR); }

}  // namespace http
