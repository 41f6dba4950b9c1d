// With tracing set, each telegram is one hex line at trace level in the
// context's log; without it the driver says nothing. The setting is the
// context's, so cases need no process of their own.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "commands/brick_commands.h"
#include "support/recording_transport.h"
#include "support/test_context.h"

namespace {

std::string traced(bool trace) {
  brickdrv::Settings settings;
  settings.trace = trace;
  testing_support::TestContext context(settings);
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  {
    BrickConnection link;
    link.context = &context.context();
    testing_support::RecordedLink recorded(link, &brick);
    brick_battery_level(link);
    brick_keep_alive(link);
  }
  sim::sim_release(brick);
  return context.said();
}

}  // namespace

TEST(DriverTrace, EachTelegramIsOneLineWithDirectionAndTime) {
  EXPECT_THAT(traced(true), ::testing::MatchesRegex("\\[tarvik +[0-9]+\\.[0-9]+\\] -> 00 0B\n"
                                                    "\\[tarvik +[0-9]+\\.[0-9]+\\] <- 02 0B 00 [0-9A-F]{2} [0-9A-F]{2}\n"
                                                    "\\[tarvik +[0-9]+\\.[0-9]+\\] -> 80 0D\n"));
}

TEST(DriverTrace, WithoutTheSettingTheDriverIsSilent) { EXPECT_EQ(traced(false), ""); }

// A failure record carries no source place; the trace says what failed.
TEST(DriverTrace, AFailedExchangeIsTracedAndTheRecordNamesNoPlace) {
  brickdrv::Settings settings;
  settings.trace = true;
  testing_support::TestContext context(settings);
  BrickConnection link;
  link.context = &context.context();
  testing_support::RecordedLink recorded(link);  // a script with no reply
  brick_battery_level(link);
  EXPECT_EQ(link.status.code, brickdrv::kTimeout);
  EXPECT_STREQ(link.status.file_name, "");
  EXPECT_EQ(link.status.line, 0);
  EXPECT_NE(context.said().find("] exchange failed: the brick did not answer in time\n"), std::string::npos)
      << context.said();
}

// Whether anyone traces is kept beside the settings so that no telegram
// takes the context's lock to ask: it must follow every change on an open
// link, the setting's and the handler's.
TEST(DriverTrace, AnOpenLinkFollowsTheSettingAndTheHandler) {
  testing_support::TestContext context(brickdrv::Settings{});
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  {
    BrickConnection link;
    link.context = &context.context();
    testing_support::RecordedLink recorded(link, &brick);
    auto settings = context.context().settings();
    brick_keep_alive(link);
    settings.trace = true;
    context.context().set_settings(settings);
    brick_keep_alive(link);
    EXPECT_THAT(context.said(), ::testing::MatchesRegex("\\[tarvik +[0-9]+\\.[0-9]+\\] -> 80 0D\n"));
    settings.trace = false;
    context.context().set_settings(settings);
    brick_keep_alive(link);
    settings.trace = true;
    context.context().set_settings(settings);
    context.context().set_log_handler({});
    brick_keep_alive(link);  // nobody listens: nothing built, nothing said
  }
  sim::sim_release(brick);
  EXPECT_THAT(context.said(), ::testing::MatchesRegex("\\[tarvik +[0-9]+\\.[0-9]+\\] -> 80 0D\n"));
}
