// The console keeps one connection and opens it again on every reconnect
// without closing it first: each open must release the device it replaces.
// (The sanitizer build's leak check sees a device that is not released.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/brick_commands.h"
#include "link/brick_connection.h"
#include "support/test_context.h"

namespace {

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(Reconnect, ManyOpensOfOneConnectionLeakNothing) {
  brickdrv::Settings settings;
  settings.bricks = "sim";
  testing_support::TestContext context(settings);
  BrickConnection link;
  link.context = &context.context();
  ASSERT_TRUE(link_open_usb_bt(link));
  const std::size_t descriptors = open_descriptors();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(i % 2 ? link_open_usb(link) : link_open_usb_bt(link)) << "open " << i;
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(link_is_open(link));
  EXPECT_NEAR(brick_battery_level(link), 7900, 50);
  link_close(link);
  EXPECT_FALSE(link_is_open(link));
}

}  // namespace
