/*
 * Wraps the real stream system calls so that they fail or move fewer bytes by a fixed pattern.
 * Flags in g_owed, one for each kind of call, decide whose turn it is to fail; read, write, send
 * and poll consult them before reaching the kernel, connect afterwards. The scope installs the
 * wrappers and points them at the test's settings and counters.
 */
#include "support/scripted_stream.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <unistd.h>

namespace testing_support {

namespace {

StreamFaults* g_faults = nullptr;

enum Call { kRead, kWrite, kPoll, kConnect, kFullBuffer, kCalls };
bool g_owed[kCalls] = {};  // true: the next call of this kind runs for real

// Every other call of a kind fails with error, starting with the first.
bool fails(Call call, bool enabled, int& count, int error) {
  if (!enabled) return false;
  g_owed[call] = !g_owed[call];
  if (!g_owed[call]) return false;
  ++count;
  errno = error;
  return true;
}

bool interrupted(Call call) { return fails(call, g_faults->interrupt_every_call, g_faults->interruptions, EINTR); }

bool buffer_full() {
  return fails(kFullBuffer, g_faults->full_before_every_write, g_faults->full_buffers, EAGAIN);
}

std::size_t short_write(std::size_t count) {
  const std::size_t taken = std::min(count, g_faults->max_write);
  if (taken < count) ++g_faults->short_writes;
  return taken;
}

ssize_t faulty_read(int fd, void* buffer, std::size_t count) {
  if (interrupted(kRead)) return -1;
  return ::read(fd, buffer, std::min(count, g_faults->max_read));
}

ssize_t faulty_write(int fd, const void* data, std::size_t count) {
  // The two flags alternate separately: with both faults on, four tries give EINTR, EAGAIN, EINTR
  // and then a real write. Sends share these flags with writes.
  if (interrupted(kWrite) || buffer_full()) return -1;
  return ::write(fd, data, short_write(count));
}

ssize_t faulty_send(int fd, const void* data, std::size_t count, int flags) {
  if (interrupted(kWrite) || buffer_full()) return -1;
  return ::send(fd, data, short_write(count), flags);
}

int faulty_poll(pollfd* fds, nfds_t count, int timeout_ms) {
  if (interrupted(kPoll)) return -1;
  return ::poll(fds, count, timeout_ms);
}

// The kernel goes on connecting in the background whatever the caller hears.
int faulty_connect(int fd, const sockaddr* address, socklen_t length) {
  const int result = ::connect(fd, address, length);
  // A connect that really fails keeps its own errno and uses up no turn. When fails() returns
  // false it leaves errno alone, so EINPROGRESS still reaches the caller.
  if ((result == 0 || errno == EINPROGRESS) && interrupted(kConnect)) return -1;
  return result;
}

const brickdrv::StreamCalls kFaulty = {faulty_read, faulty_write, faulty_send, faulty_poll, faulty_connect, ::socket};

}  // namespace

StreamFaultScope::StreamFaultScope(StreamFaults& faults) : previous_(brickdrv::use_stream_calls(kFaulty)) {
  g_faults = &faults;
  // A flag left set by an earlier scope would let the first call of its kind through.
  std::fill(std::begin(g_owed), std::end(g_owed), false);
}

StreamFaultScope::~StreamFaultScope() {
  // The wrappers go out of use before g_faults is cleared, as they read it unchecked.
  brickdrv::use_stream_calls(previous_);
  g_faults = nullptr;
}

}  // namespace testing_support
