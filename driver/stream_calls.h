// The system calls the stream media make (a serial port, a pseudo-terminal,
// TCP, RFCOMM), gathered in one plain record so tests can script EINTR,
// EAGAIN and short reads and writes, as UsbApi does for libusb. Every member
// has the system call's own contract: -1 with errno on failure.
#pragma once

#include <cstddef>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace brickdrv {

struct StreamCalls {
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  ssize_t (*send)(int fd, const void* data, std::size_t count, int flags);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  int (*connect)(int fd, const sockaddr* address, socklen_t length);
  // Null stands for the kernel's own: records written before it was added
  // keep working.
  int (*socket)(int domain, int type, int protocol);
};

// calls.socket, or the kernel's socket() when the record has none.
int open_stream_socket(const StreamCalls& calls, int domain, int type, int protocol);

// The kernel's own calls.
const StreamCalls& system_stream_calls();

// The calls every stream transport opened from now on uses (a transport keeps
// the record it was opened with). Tests point it at a scripted record and
// restore the previous one (returned here).
const StreamCalls& use_stream_calls(const StreamCalls& calls);
const StreamCalls& current_stream_calls();

// Connects the non-blocking socket fd within timeout_ms. Returns 0, or the
// errno value of the failure (ETIMEDOUT when no answer came in time).
int connect_within(const StreamCalls& calls, int fd, const sockaddr* address, socklen_t length, int timeout_ms);

}  // namespace brickdrv
