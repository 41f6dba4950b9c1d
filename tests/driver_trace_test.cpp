// TARVIK_TRACE=1 writes each telegram as one hex line on standard error;
// without it the driver prints nothing. The switch is read once per process,
// so each case runs in a fresh one.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdlib>

#include "commands/brick_commands.h"
#include "support/sim_link.h"

namespace {

void battery_and_keep_alive() {
  testing_support::SimLink s;
  brick_battery_level(s.link);
  brick_keep_alive(s.link);
}

}  // namespace

TEST(DriverTrace, EachTelegramIsOneLineWithDirectionAndTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv("TARVIK_TRACE", "1", 1);
  EXPECT_EXIT(
      {
        battery_and_keep_alive();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::MatchesRegex("\\[tarvik +[0-9]+\\.[0-9]+\\] -> 00 0B\n"
                              "\\[tarvik +[0-9]+\\.[0-9]+\\] <- 02 0B 00 [0-9A-F]{2} [0-9A-F]{2}\n"
                              "\\[tarvik +[0-9]+\\.[0-9]+\\] -> 80 0D\n"));
  ::unsetenv("TARVIK_TRACE");
}

TEST(DriverTrace, WithoutTheSwitchTheDriverIsSilent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::unsetenv("TARVIK_TRACE");
  EXPECT_EXIT(
      {
        battery_and_keep_alive();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), ::testing::IsEmpty());
}
