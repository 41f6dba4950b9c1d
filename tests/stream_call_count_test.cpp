// How many system calls an exchange costs on a stream medium, counted
// through the driver's system-call record against tarvik-sim: the send, one
// wait and one read for a reply, nothing for a command without one, and no
// read for stale bytes after exchanges that ended in step.
#include <gtest/gtest.h>

#include <unistd.h>

#include "commands/brick_commands.h"
#include "driver/stream_calls.h"
#include "link/brick_connection.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/test_context.h"

namespace {

int g_calls = 0;
int g_empty_reads = 0;

ssize_t counted_read(int fd, void* buffer, std::size_t count) {
  ++g_calls;
  const ssize_t got = ::read(fd, buffer, count);
  if (got < 0) ++g_empty_reads;
  return got;
}
ssize_t counted_write(int fd, const void* data, std::size_t count) {
  ++g_calls;
  return ::write(fd, data, count);
}
ssize_t counted_send(int fd, const void* data, std::size_t count, int flags) {
  ++g_calls;
  return ::send(fd, data, count, flags);
}
int counted_poll(pollfd* fds, nfds_t count, int timeout_ms) {
  ++g_calls;
  return ::poll(fds, count, timeout_ms);
}
int counted_connect(int fd, const sockaddr* address, socklen_t length) { return ::connect(fd, address, length); }

const brickdrv::StreamCalls kCounted = {counted_read, counted_write, counted_send, counted_poll, counted_connect, ::socket};

class StreamCallCount : public ::testing::TestWithParam<const char*> {};

TEST_P(StreamCallCount, AtMostThreePerExchangeAndOneForACommandWithoutReply) {
  const bool tcp = std::string(GetParam()) == "tcp";
  testing_support::SimProcess sim;
  ASSERT_TRUE(sim.start(testing_support::tarvik_sim_path(),
                        tcp ? std::vector<std::string>{"--listen", "127.0.0.1:0"} : std::vector<std::string>{"--pty"}));
  const brickdrv::StreamCalls& previous = brickdrv::use_stream_calls(kCounted);
  testing_support::ScopedEnv bricks("TARVIK_BRICKS", std::string(tcp ? "tcp:" : "serial:") + sim.first_line());
  BrickConnection link;
  link_init(link);
  testing_support::TestContext context;  // made after the brick list is set
  link.context = &context.context();
  ASSERT_TRUE(link_open_usb_bt(link));
  brick_battery_level(link);  // the first exchange may look for bytes left from before the open

  constexpr int kExchanges = 200;
  g_calls = 0;
  g_empty_reads = 0;
  for (int i = 0; i < kExchanges; ++i) EXPECT_GT(brick_battery_level(link), 7000);
  // A reply split over two reads costs a wait and a read more; the scheduler
  // may do that now and then, never on most exchanges.
  EXPECT_LE(g_calls, 3 * kExchanges + kExchanges / 10) << GetParam();
  EXPECT_LE(g_empty_reads, kExchanges / 10) << GetParam();

  g_calls = 0;
  for (int i = 0; i < kExchanges; ++i) brick_keep_alive(link);
  EXPECT_EQ(g_calls, kExchanges) << GetParam();  // one write each
  EXPECT_TRUE(status_ok(link.status));
  link_close(link);
  brickdrv::use_stream_calls(previous);
  EXPECT_EQ(sim.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Media, StreamCallCount, ::testing::Values("pty", "tcp"));

}  // namespace
