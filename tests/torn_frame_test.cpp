// A send that times out after part of a frame went out leaves the stream
// out of step: the brick would read the next telegram's bytes as the rest of
// the torn one. The transport then counts the link as lost, so the next
// exchange cannot take a reply to the torn frame for its own answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "driver/driver_codes.h"
#include "driver/stream_transport.h"

namespace {

// A kernel whose write takes the first three bytes and then finds the
// buffer full for good, and whose waits time out.
int g_writes = 0;
ssize_t three_bytes_then_full(int, const void*, std::size_t count) {
  ++g_writes;
  if (g_writes > 1) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<ssize_t>(count < 3 ? count : 3);
}
ssize_t no_read(int, void*, std::size_t) {
  errno = EAGAIN;
  return -1;
}
ssize_t no_send(int, const void*, std::size_t, int) {
  errno = EAGAIN;
  return -1;
}
int times_out(pollfd*, nfds_t, int) { return 0; }
int no_connect(int, const sockaddr*, socklen_t) { return -1; }
const brickdrv::StreamCalls kTearingCalls{no_read, three_bytes_then_full, no_send, times_out, no_connect, nullptr};

TEST(TornFrame, CountsTheLinkAsLostAndSendsNothingMore) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);  // a descriptor that is no socket: write() is used
  ::close(ends[0]);
  g_writes = 0;
  brickdrv::StreamTransport transport(ends[1], kTearingCalls);
  const uint8_t telegram[] = {0x80, 0x04, 0x01, 0x32, 0x07, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(transport.send(telegram, sizeof telegram, 50), brickdrv::kOutOfStep);
  EXPECT_TRUE(transport.gone());
  const int writes = g_writes;
  EXPECT_EQ(transport.send(telegram, sizeof telegram, 50), brickdrv::kLinkClosed);
  EXPECT_EQ(g_writes, writes) << "wrote again into a stream out of step";
}

TEST(TornFrame, ASendThatMovedNothingOnlyTimesOut) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  ::close(ends[0]);
  g_writes = 1;  // the buffer is full from the first write on
  brickdrv::StreamTransport transport(ends[1], kTearingCalls);
  const uint8_t telegram[] = {0x80, 0x0D};
  EXPECT_EQ(transport.send(telegram, sizeof telegram, 50), brickdrv::kTimeout);
  EXPECT_FALSE(transport.gone()) << "nothing went out, so the stream is still in step";
}

}  // namespace
