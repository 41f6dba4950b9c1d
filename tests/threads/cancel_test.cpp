// Cancelling is per connection: a request on one connection's stop flag,
// from another thread, ends that connection's wait (a run to a count, a
// reply wait) and leaves every other connection alone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "commands/brick_commands.h"
#include "commands/busy_wait.h"
#include "commands/motor_control.h"
#include "driver/driver_device.h"
#include "driver/stream_transport.h"
#include "link/brick_discovery.h"
#include "support/test_context.h"

using testing_support::TestContext;

namespace {

struct Opened {
  BrickConnection link;
  Opened(brickdrv::DriverContext& context, const char* name) {
    link_init(link);
    link.context = &context;
    EXPECT_TRUE(link_open_matching(link, name)) << name;
  }
  ~Opened() { link_close(link); }
};

}  // namespace

TEST(Cancel, ARunToEndsWhenItsConnectionIsCancelledAndTheOtherBrickGoesOn) {
  TestContext context(testing_support::brick_list_settings("sim:ALPHA sim:BRAVO"));
  Opened alpha(context, "ALPHA");
  Opened watcher(context, "ALPHA");  // a second link to the same brick, to see it turn
  Opened bravo(context, "BRAVO");

  std::atomic<bool> bravo_done{false};
  std::atomic<int> bravo_answers{0};
  std::thread other([&] {
    while (!bravo_done) {
      if (brick_battery_level(bravo.link) > 0 && status_ok(bravo.link.status)) ++bravo_answers;
      busy_wait_ms(1, bravo.link.stop.get());
    }
  });

  RunToOutcome outcome = RunToOutcome::reached;
  std::thread run([&] { outcome = motor_run_to(alpha.link, 0, 100, 100'000'000, true); });
  // Cancelled once the motor is seen turning: mid-run, not before it.
  while (motor_rotation_count(watcher.link, 0) <= 0 && status_ok(watcher.link.status)) std::this_thread::yield();
  alpha.link.stop->request(brickdrv::kCancelRequested);
  run.join();
  EXPECT_EQ(outcome, RunToOutcome::stopped);
  EXPECT_EQ(alpha.link.stop->take(), brickdrv::kCancelRequested);

  const int before = bravo_answers;
  while (bravo_answers < before + 5) std::this_thread::yield();  // still answering after the cancel
  bravo_done = true;
  other.join();
  EXPECT_FALSE(bravo.link.stop->requested());
  EXPECT_TRUE(status_ok(bravo.link.status));
  motor_stop_all(alpha.link);
}

// A peer that takes the telegram and never answers: the reply wait ends at
// the request, as kInterrupted, not at the medium's time-out (kTimeout).
TEST(Cancel, AReplyWaitEndsAtTheRequestOfItsOwnConnection) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);

  std::atomic<bool> heard{false};
  int peer = -1;
  std::thread silent([&] {
    peer = ::accept(server, nullptr, nullptr);
    char byte = 0;
    if (peer >= 0 && ::read(peer, &byte, 1) == 1) heard = true;  // the telegram came; no reply goes back
  });
  int error = 0;
  std::unique_ptr<brickdrv::Transport> transport =
      brickdrv::open_tcp_transport("127.0.0.1", std::to_string(ntohs(address.sin_port)), 2000, error);
  ASSERT_NE(transport, nullptr) << error;
  BrickConnection link;
  link_init(link);
  link_take_device(link, new brickdrv::DriverDevice(std::move(transport), "BT::SILENT::tcp"));

  int32_t code = 0;
  std::thread asking([&] {
    brick_battery_level(link);
    code = link.status.code;
  });
  silent.join();
  EXPECT_TRUE(heard);
  link.stop->request(brickdrv::kCancelRequested);
  asking.join();
  EXPECT_EQ(code, brickdrv::kInterrupted);
  link_close(link);
  ::close(peer);
  ::close(server);
}
