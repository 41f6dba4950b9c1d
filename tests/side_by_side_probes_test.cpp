// The brick list's entries are probed side by side: shown without a clock by
// a brick that answers only once the search has reached the next entry too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "driver/device_search.h"
#include "support/loopback_socket.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/test_context.h"

using testing_support::SimProcess;

namespace {

int listen_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  port = ntohs(address.sin_port);
  return fd;
}

int port_of(const std::string& host_port) { return std::stoi(host_port.substr(host_port.rfind(':') + 1)); }

// Copies bytes both ways until either side ends or done is set.
void pump(int a, int b, const std::atomic<bool>& done) {
  char buffer[512];
  pollfd fds[] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!done) {
    if (::poll(fds, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0 || ::write(fds[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n) return;
    }
  }
}

// A loopback port in front of a simulator's: the connection it takes is
// joined to the simulator only once open is set (or right away when open is
// null); it sets reached when it takes one.
struct Gate {
  int listener = -1;
  int port = 0;
  std::thread thread;
  std::atomic<bool> done{false};

  Gate(int target, std::atomic<bool>* open, std::atomic<bool>* reached) {
    listener = listen_loopback(port);
    thread = std::thread([=, this] {
      pollfd wait{listener, POLLIN, 0};
      while (!done && ::poll(&wait, 1, 50) <= 0) {
      }
      if (done) return;
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (reached) *reached = true;
      while (open && !*open && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int brick = testing_support::connect_loopback(target);
      if (client >= 0 && brick >= 0) pump(client, brick, done);
      if (client >= 0) ::close(client);
      if (brick >= 0) ::close(brick);
    });
  }
  ~Gate() {
    done = true;
    thread.join();
    ::close(listener);
  }
  std::string entry() const { return "tcp:127.0.0.1:" + std::to_string(port); }
};

}  // namespace

TEST(SideBySideProbes, AnEntryThatAnswersOnlyOnceTheNextIsAskedIsFound) {
  SimProcess alpha, bravo;
  ASSERT_TRUE(alpha.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--name", "ALPHA"}));
  ASSERT_TRUE(bravo.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--name", "BRAVO"}));
  std::atomic<bool> bravo_reached{false};
  Gate first(port_of(alpha.first_line()), &bravo_reached, nullptr);
  Gate second(port_of(bravo.first_line()), nullptr, &bravo_reached);
  testing_support::TestContext context(testing_support::brick_list_settings(first.entry() + " " + second.entry()));

  brickdrv::SearchReport report;
  const auto found = brickdrv::find_bricks(context.context(), brickdrv::SearchRequest{}, report);
  std::vector<std::string> names;
  for (const auto& candidate : found) names.push_back(candidate.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BRAVO"}));
}
