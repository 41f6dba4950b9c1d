// How many system calls an exchange costs on a stream medium, counted
// through the driver's system-call record against tarvik-sim: the send, one
// wait and one read for a reply, nothing for a command without one, and no
// read for stale bytes after exchanges that ended in step; and on the
// simulator's side, counted by strace, one wait, one read and one write.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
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

// The simulator behind its first line, opened as a Bluetooth entry over TCP
// or a pseudo-terminal.
struct OpenedSim {
  OpenedSim(bool tcp, const std::string& first_line)
      : bricks("TARVIK_BRICKS", std::string(tcp ? "tcp:" : "serial:") + first_line) {
    link_init(link);
    link.context = &context.context();
    open = link_open_usb_bt(link);
  }
  testing_support::ScopedEnv bricks;
  testing_support::TestContext context;  // made after the brick list is set
  BrickConnection link;
  bool open = false;
};

TEST_P(StreamCallCount, AtMostThreePerExchangeAndOneForACommandWithoutReply) {
  const bool tcp = std::string(GetParam()) == "tcp";
  testing_support::SimProcess sim;
  ASSERT_TRUE(sim.start(testing_support::tarvik_sim_path(),
                        tcp ? std::vector<std::string>{"--listen", "127.0.0.1:0"} : std::vector<std::string>{"--pty"}));
  const brickdrv::StreamCalls& previous = brickdrv::use_stream_calls(kCounted);
  OpenedSim opened(tcp, sim.first_line());
  BrickConnection& link = opened.link;
  ASSERT_TRUE(opened.open);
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


// The simulator's side of the same exchanges, counted by strace: per
// exchange one wait that finds the request, one read and one write of the
// reply (on a pseudo-terminal no send that fails first), whatever else it
// does meanwhile (its idle waits, start-up and end).
struct ServedCalls {
  int ready_polls = 0, reads = 0, writes = 0, sends = 0;
};

// The calls traced on the busiest descriptor, and the polls that found something.
ServedCalls count_traced_calls(const std::string& trace) {
  std::map<int, ServedCalls> by_fd;
  ServedCalls polls;
  std::istringstream lines(trace);
  const std::regex call(R"(^\d+\s+(read|write|sendto)\((\d+),.*=\s*(-?\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.find(" poll(") != std::string::npos || line.find(" ppoll(") != std::string::npos) {
      if (line.find("= 0 (Timeout)") == std::string::npos) ++polls.ready_polls;
    } else if (std::regex_search(line, m, call)) {
      ServedCalls& calls = by_fd[std::stoi(m[2])];
      if (m[1] == "read") ++calls.reads;
      else if (m[1] == "write") ++calls.writes;
      else ++calls.sends;
    }
  }
  ServedCalls busiest;
  for (const auto& [fd, calls] : by_fd)
    if (calls.reads > busiest.reads) busiest = calls;
  busiest.ready_polls = polls.ready_polls;
  return busiest;
}

constexpr int kTracedExchanges = 200;

TEST_P(StreamCallCount, TheSimulatorAnswersWithAWaitAReadAndOneWrite) {
  const bool tcp = std::string(GetParam()) == "tcp";
  const std::string folder = testing_support::make_temp_dir();
  const std::string trace_path = folder + "/sim.trace";
  testing_support::SimProcess sim;
  std::vector<std::string> args = {"-f", "-qq", "-e", "trace=read,write,sendto,poll,ppoll", "-o", trace_path,
                                   testing_support::tarvik_sim_path()};
  for (const char* arg : tcp ? std::vector<const char*>{"--listen", "127.0.0.1:0"} : std::vector<const char*>{"--pty"})
    args.push_back(arg);
  if (::access("/usr/bin/strace", X_OK) != 0 || !sim.start("/usr/bin/strace", args))
    GTEST_SKIP() << "strace cannot trace here";
  // The simulator is strace's child: ended first (also when the test fails),
  // so that strace ends with it.
  const pid_t served = testing_support::first_child_of(sim.pid());
  if (served <= 0) {
    sim.send_signal(SIGKILL);
    GTEST_SKIP() << "strace's child not found";
  }
  struct EndServed {
    pid_t pid;
    ~EndServed() { ::kill(pid, SIGTERM); }
  };
  {
    const EndServed end_served{served};
    OpenedSim opened(tcp, sim.first_line());
    BrickConnection& link = opened.link;
    ASSERT_TRUE(opened.open);
    for (int i = 0; i < kTracedExchanges; ++i) EXPECT_GT(brick_battery_level(link), 7000);
    link_close(link);
  }
  {
    sim.stop();
    const ServedCalls calls = count_traced_calls(testing_support::read_file(trace_path));
    std::filesystem::remove_all(folder);
    // The open's few telegrams and the end come on top of the exchanges.
    constexpr int kExchanges = kTracedExchanges;
    constexpr int kSlack = kExchanges / 10;
    EXPECT_LE(calls.sends, tcp ? kExchanges + kSlack : 1) << GetParam() << ": a send per reply on a pseudo-terminal";
    EXPECT_GE(calls.writes + calls.sends, kExchanges);
    EXPECT_LE(calls.writes + calls.sends, kExchanges + kSlack) << GetParam();
    EXPECT_LE(calls.reads, kExchanges + kSlack) << GetParam();
    EXPECT_LE(calls.ready_polls, kExchanges + kSlack) << GetParam();
  }
}

INSTANTIATE_TEST_SUITE_P(Media, StreamCallCount, ::testing::Values("pty", "tcp"));

}  // namespace
