// Two threads of one program, each with a brick of its own, through one
// driver context: both drive, read sensors and upload at once, and share
// nothing but the context. Built into a small program of its own, so the
// ThreadSanitizer build of ./run-tests compiles only this and what it uses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands/brick_commands.h"
#include "commands/motor_control.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "files/brick_file.h"
#include "link/brick_discovery.h"
#include "link/brick_info.h"
#include "support/run_program.h"
#include "support/sim_log.h"
#include "support/sim_process.h"
#include "support/test_context.h"

using testing_support::SimProcess;
using testing_support::TestContext;

namespace {

// Writes bytes to the brick as name, then reads them back; "" or what went wrong.
std::string upload_and_read_back(BrickConnection& link, const std::string& name, const std::string& bytes) {
  BrickFile file;
  if (file_create(link, name.c_str(), file) != kFileOk) return name + ": not created";
  std::string why;
  if (file_open(file, kFileWrite, static_cast<int32_t>(bytes.size())) != kFileOk ||
      file_write(file, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())) != kFileOk)
    why = name + ": not written";
  file_close(file);
  file_destroy(link, file);
  if (!why.empty()) return why;
  BrickFile back;
  if (file_create(link, name.c_str(), back) != kFileOk || file_open(back, kFileRead, 0) != kFileOk) return name + ": not reopened";
  std::string read(bytes.size(), '\0');
  const int got = file_read(back, reinterpret_cast<uint8_t*>(read.data()), static_cast<int32_t>(read.size()));
  file_close(back);
  file_destroy(link, back);
  if (got != kFileOk || read != bytes) return name + ": read back other bytes";
  return "";
}

// One thread's sessions on the brick of that name, each opened by its name
// and closed again: driving, reading two sensors and uploading a file.
// Returns "" or what went wrong.
std::string drive_read_upload(brickdrv::DriverContext& context, const std::string& name) {
  // Quick opens first, while the other thread opens too: the search, the
  // context and the brick registry are shared.
  for (int quick = 0; quick < 25; ++quick) {
    BrickConnection link;
    link_init(link);
    link.context = &context;
    if (!link_open_matching(link, name.c_str()) || brick_battery_level(link) <= 0) return name + ": quick open failed";
    link_close(link);
  }
  const std::string bytes(3000, static_cast<char>(name[0]));  // several pieces, each brick its own content
  for (int round = 0; round < 3; ++round) {
    BrickConnection link;
    link_init(link);
    link.context = &context;
    if (!link_open_matching(link, name.c_str())) return name + ": not opened (" + std::to_string(link.status.code) + ")";
    std::string why;
    motor_forward(link, 0, 75);
    sensor_setup_touch(link, 0);
    const int touch = sensor_read_scaled(link, 0);
    const int sonar = sonar_read_continuous(link, 3);
    const int32_t turned = motor_rotation_count(link, 0);
    if (status_fatal(link.status)) why = name + ": an exchange failed (" + std::to_string(link.status.code) + ")";
    else if (touch < 0 || touch > 1 || sonar < 0 || sonar > 255 || turned < 0) why = name + ": readings out of range";
    else why = upload_and_read_back(link, "T" + std::to_string(round) + ".dat", bytes);
    if (why.empty() && brick_name(link) != name) why = name + ": answered as " + brick_name(link);
    motor_stop_all(link);
    link_close(link);
    if (!why.empty()) return why;
  }
  return "";
}

// Runs both sessions at once (both threads start together) and checks both.
void both_at_once(brickdrv::DriverContext& context, const std::string& first, const std::string& second) {
  std::atomic<int> ready{0};
  auto session = [&](const std::string& name, std::string& why) {
    ++ready;
    while (ready < 2) std::this_thread::yield();
    why = drive_read_upload(context, name);
  };
  std::string first_why, second_why;
  std::thread one(session, std::cref(first), std::ref(first_why));
  std::thread two(session, std::cref(second), std::ref(second_why));
  one.join();
  two.join();
  EXPECT_EQ(first_why, "");
  EXPECT_EQ(second_why, "");
}

}  // namespace

TEST(TwoBricks, TwoThreadsDriveReadAndUploadOnTwoInProcessBricksAtOnce) {
  TestContext context(testing_support::brick_list_settings("sim:ALPHA sim:BRAVO"));
  both_at_once(context, "ALPHA", "BRAVO");
  EXPECT_EQ(context.said(), "");
}

TEST(TwoBricks, TwoThreadsDriveReadAndUploadOnTwoSimulatorsOverTcpAtOnce) {
  SimProcess alpha, bravo;
  ASSERT_TRUE(alpha.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--name", "ALPHA"}));
  ASSERT_TRUE(bravo.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--name", "BRAVO"}));
  TestContext context(testing_support::brick_list_settings("tcp:" + alpha.first_line() + " tcp:" + bravo.first_line()));
  both_at_once(context, "ALPHA", "BRAVO");
  EXPECT_EQ(context.said(), "");
}

// While one thread holds brick A (the first in the list), another opens
// brick B by name: the search asks nothing of A, whose name the context
// knows from the open, so A's log holds only its own thread's telegrams,
// all of them from one connection.
TEST(TwoBricks, OpeningBrickBWhileAIsDrivenSendsNothingToA) {
  const std::string dir = testing_support::make_temp_dir();
  SimProcess alpha, bravo;
  ASSERT_TRUE(alpha.start(testing_support::tarvik_sim_path(),
                          {"--listen", "127.0.0.1:0", "--name", "ALPHA", "--log", dir + "/alpha.log"}));
  ASSERT_TRUE(bravo.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--name", "BRAVO"}));
  TestContext context(testing_support::brick_list_settings("tcp:" + alpha.first_line() + " tcp:" + bravo.first_line()));

  BrickConnection a;
  link_init(a);
  a.context = &context.context();
  ASSERT_TRUE(link_open_matching(a, "ALPHA"));
  std::atomic<bool> done{false};
  std::atomic<int> drives{0};
  std::thread driver([&] {
    while (!done) {
      motor_forward(a, 0, 50);
      ++drives;
    }
  });
  // B is opened only once A is being driven (a loaded machine may start the
  // driver late); a hang guard, not a timing.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (drives == 0 && std::chrono::steady_clock::now() < guard) std::this_thread::yield();
  for (int i = 0; i < 5; ++i) {
    BrickConnection b;
    link_init(b);
    b.context = &context.context();
    EXPECT_TRUE(link_open_matching(b, "BRAVO"));
    EXPECT_EQ(brick_name(b), "BRAVO");
    link_close(b);
  }
  done = true;
  driver.join();
  const std::string a_name = brick_name(a);
  link_close(a);
  EXPECT_EQ(a_name, "ALPHA");
  EXPECT_EQ(alpha.stop(), 0);

  // GET DEVICE INFO (system command 0x9B): the open's probe, asked twice (the
  // second time whether the link turns around), and brick_name above,
  // nothing from the five searches for BRAVO.
  std::size_t device_info = 0;
  for (const auto& telegram : testing_support::parse_sim_log(testing_support::read_file(dir + "/alpha.log")))
    if (telegram.received && telegram.bytes.size() >= 2 && telegram.bytes[0] == 0x01 && telegram.bytes[1] == 0x9B)
      ++device_info;
  EXPECT_EQ(device_info, 3u);
  EXPECT_GT(drives.load(), 0);
}
