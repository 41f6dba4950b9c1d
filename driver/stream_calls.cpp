#include "driver/stream_calls.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

#include "driver/deadline.h"

namespace brickdrv {

namespace {

const StreamCalls kSystem = {::read, ::write, ::send, ::poll, ::connect, ::socket};

// A seam for tests, set before any stream is opened; atomic so that threads
// opening streams while it stays put never race on it.
std::atomic<const StreamCalls*> g_calls{&kSystem};

}  // namespace

const StreamCalls& system_stream_calls() { return kSystem; }

const StreamCalls& use_stream_calls(const StreamCalls& calls) {
  const StreamCalls& previous = *g_calls.exchange(&calls);
  return previous;
}

const StreamCalls& current_stream_calls() { return *g_calls; }

int open_stream_socket(const StreamCalls& calls, int domain, int type, int protocol) {
  return calls.socket ? calls.socket(domain, type, protocol) : ::socket(domain, type, protocol);
}

int connect_within(const StreamCalls& calls, int fd, const sockaddr* address, socklen_t length, int timeout_ms) {
  if (calls.connect(fd, address, length) == 0) return 0;
  // An interrupted connect goes on in the background, as one in progress does.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  const Deadline deadline = Deadline::in_ms(timeout_ms);
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = calls.poll(&p, 1, deadline.remaining_ms());
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return errno;
  if (ready == 0) return ETIMEDOUT;
  int so_error = 0;
  socklen_t so_length = sizeof so_error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &so_length) != 0) return errno;
  return so_error;
}

}  // namespace brickdrv
