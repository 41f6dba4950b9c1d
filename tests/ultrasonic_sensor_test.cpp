/*
 * Checks the distance sensor's commands twice: against scripted replies, where the exact bytes
 * sent are compared, and against a simulated brick, where the measured distance matters. Scripted
 * tests queue their replies before the call, in the order the telegrams go out, since each
 * telegram that wants an answer uses up the next one. A reading normally takes a register write, a
 * status poll until bytes are ready, and then the read. The remaining tests cover what each read
 * returns when no reading can be had.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/busy_wait.h"
#include "commands/lowspeed_bus.h"
#include "commands/sensor_input.h"
#include "commands/ultrasonic_sensor.h"
#include "support/lowspeed_script.h"

using namespace testing_support;

namespace {

using Sonar = RecordedLinkTest;

TEST_F(Sonar, SettingsWriteOneRegisterWithoutAskingBytesBack) {
  // Each call is kept as a lambda so that it runs only after the loop has queued its
  // acknowledgement. In the telegrams, the fourth byte counts the bytes written and the fifth the
  // bytes wanted back, here 3 and 0.
  const std::pair<std::function<uint32_t()>, Bytes> cases[] = {
      {[&] { return sonar_set_off(link, 1); }, {0x00, 0x0F, 0x01, 0x03, 0x00, 0x02, 0x41, 0x00}},
      {[&] { return sonar_set_single_shot(link, 1); }, {0x00, 0x0F, 0x01, 0x03, 0x00, 0x02, 0x41, 0x01}},
      {[&] { return sonar_set_continuous(link, 1); }, {0x00, 0x0F, 0x01, 0x03, 0x00, 0x02, 0x41, 0x02}},
      {[&] { return sonar_set_interval(link, 1, 0x7F); }, {0x00, 0x0F, 0x01, 0x03, 0x00, 0x02, 0x40, 0x7F}},
  };
  for (const auto& [send, telegram] : cases) {
    script->replies.push_back(ls_write_ack());
    EXPECT_EQ(send(), 2u);  // the acknowledgement's two bytes
    EXPECT_EQ(script->sent.back(), telegram);
  }
}

TEST_F(Sonar, ContinuousReadPollsUntilReadyAndReadsIntoABufferOfItsOwn) {
  script->replies.push_back(ls_write_ack());       // continuous mode
  script->replies.push_back(ls_write_ack());       // poll pass 1
  script->replies.push_back(ls_status_reply(0));   //   still on the bus
  queue_ls_transfer(*script, 1, {87});             // poll pass 2 and the read
  LowSpeedReply before;
  std::memcpy(before, lowspeed_reply_buffer, sizeof before);

  EXPECT_EQ(sonar_read_continuous(link, 2), 87);
  const Bytes poll_write = {0x00, 0x0F, 0x02, 0x02, 0x01, 0x02, 0x42};
  const Bytes status = {0x00, 0x0E, 0x02};
  // A poll pass that finds nothing ready repeats the register write as well as the status request,
  // so two passes give two of each before the single read.
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x00, 0x0F, 0x02, 0x03, 0x00, 0x02, 0x41, 0x02}, poll_write, status,
                                               poll_write, status, {0x00, 0x10, 0x02}}));
  // The shared reply buffer must be untouched, so a caller still holding an earlier reply there
  // does not lose it.
  EXPECT_EQ(std::memcmp(before, lowspeed_reply_buffer, sizeof before), 0);
}

TEST_F(Sonar, ReadTakesTwoBytesAsOneNumberOnlyWhenTwoWereRead) {
  queue_ls_transfer(*script, 2, {0x34, 0x12});
  // The low byte comes first: 0x34 and 0x12 make 0x1234. With a count of 1 below, the 0x12 is
  // still in the reply but must be ignored.
  EXPECT_EQ(sonar_read(link, 0), 0x1234);
  EXPECT_EQ(script->sent[0], (Bytes{0x00, 0x0F, 0x00, 0x02, 0x02, 0x02, 0x42}));
  queue_ls_transfer(*script, 1, {0x34, 0x12});
  EXPECT_EQ(sonar_read(link, 0), 0x34);
}

TEST_F(Sonar, AverageScalesTheSecondMeasurementByteAndTruncates) {
  for (const uint8_t second : {100, 101}) {
    script->replies.push_back(ls_write_ack());
    queue_ls_transfer(*script, 2, {0, second});
  }
  // Only the second byte of each sample counts, scaled by 1.41: (100 + 101) * 1.41 = 283.41,
  // halved and truncated to 141.
  EXPECT_EQ(sonar_read_average(link, 3, 2, 0), 141);  // 283.41 / 2
  // Four telegrams per sample: the measuring write, the poll's write, its status request and the
  // read.
  ASSERT_EQ(script->sent.size(), 8u);
  EXPECT_EQ(script->sent[0], (Bytes{0x00, 0x0F, 0x03, 0x03, 0x02, 0x02, 0x41, 0x42}));
  EXPECT_EQ(script->sent[1], (Bytes{0x00, 0x0F, 0x03, 0x02, 0x02, 0x02, 0x42}));
  EXPECT_EQ(script->sent[3], (Bytes{0x00, 0x10, 0x03}));

  script->sent.clear();
  // A sample count of zero or less returns 0 before anything is sent, so there is no division by
  // zero.
  EXPECT_EQ(sonar_read_average(link, 3, 0, 0), 0);
  EXPECT_EQ(sonar_read_average(link, 3, -5, 0), 0);
  EXPECT_TRUE(script->sent.empty());
}

TEST_F(Sonar, OnceIsAnAverageOfOneSample) {
  script->replies.push_back(ls_write_ack());
  queue_ls_transfer(*script, 2, {0, 200});
  EXPECT_EQ(sonar_read_once(link, 0), 282);
}

struct StableCase {
  const char* name;
  std::vector<uint8_t> readings;
  int result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StableCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const StableCase& one, std::ostream* out) { *out << one.name; }

// Sonar already brings in testing::Test, so only the parameter interface is added; TestWithParam
// would add a second Test base.
class SonarStable : public Sonar, public testing::WithParamInterface<StableCase> {};

// Every reading is handed back (the caller prints them), none written.
TEST_P(SonarStable, GivesEveryReadingAndKeepsOnlyAHighNarrowMean) {
  for (const uint8_t r : GetParam().readings) queue_ls_transfer(*script, 1, {r});
  std::vector<int> readings;
  testing::internal::CaptureStdout();
  const int result = sonar_read_stable(link, 0, &readings);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(readings, std::vector<int>(GetParam().readings.begin(), GetParam().readings.end()));
  EXPECT_EQ(result, GetParam().result);
}

// Ten readings make one result: their truncated mean, or 0 if it is below 200 or the spread
// exceeds 45. Alternating 200 and 245 average 222.5 and give 222. A zero is left out of the spread
// but not out of the mean: 2205 / 10 gives 220.
INSTANTIATE_TEST_SUITE_P(
    Cases, SonarStable,
    testing::Values(StableCase{"ten_of_250", std::vector<uint8_t>(10, 250), 250},
                    StableCase{"mean_below_200", std::vector<uint8_t>(10, 150), 0},
                    StableCase{"mean_of_exactly_200_passes", std::vector<uint8_t>(10, 200), 200},
                    StableCase{"spread_of_46", {200, 246, 200, 246, 200, 246, 200, 246, 200, 246}, 0},
                    StableCase{"spread_of_45_passes", {200, 245, 200, 245, 200, 245, 200, 245, 200, 245}, 222},
                    StableCase{"zero_restarts_the_spread", {250, 0, 240, 245, 245, 245, 245, 245, 245, 245}, 220}),
    [](const testing::TestParamInfo<StableCase>& info) { return std::string(info.param.name); });

// A transport that stores no reply: bytes ready reads 1 (the fill) and the
// failure is in status, so every read ends at once with its "no reading" value.
TEST_F(Sonar, ReadsEndOnATransportThatStoresNoReply) {
  const int64_t start = process_clock_ms();
  EXPECT_EQ(sonar_read_continuous(link, 0), 255);
  EXPECT_TRUE(status_fatal(link.status));
  EXPECT_EQ(sent_with_opcode(*script, 0x10).size(), 0u);  // no LSREAD of a reply that cannot come
  EXPECT_EQ(sonar_read(link, 0), 0);
  EXPECT_EQ(sonar_read_average(link, 0, 3, 0), 0);
  EXPECT_EQ(sonar_read_stable(link, 0), 0);
  EXPECT_TRUE(status_fatal(link.status));
  // One limit covers all four reads together, so none of them may keep polling.
  EXPECT_LT(process_clock_ms() - start, 500);
}

TEST_F(Sonar, ReadGivesUpOnALinkThatIsGone) {
  script->gone = true;
  EXPECT_EQ(sonar_read_continuous(link, 0), 255);
  EXPECT_EQ(link.status.code, brickdrv::kLinkClosed);
}

// Against the simulated brick, sensor on IN_2.
class SimSonar : public testing::Test, public SimLink {
 protected:
  void SetUp() override {
    brick.world.sonar_cm = 120;
    sensor_setup_lowspeed(link, 1);
  }
  // The poll must succeed before the read fetches its bytes. Text starts after three leading reply
  // bytes, and strnlen stops at 8 because a text filling the field has no terminator.
  std::string read_text(uint8_t reg) {
    const uint8_t select[] = {0x02, reg};
    EXPECT_TRUE(lowspeed_poll(link, 1, select, 8, 2));
    const LowSpeedReply& reply = lowspeed_read(link, 1);
    return std::string(reinterpret_cast<const char*>(reply + 3), strnlen(reinterpret_cast<const char*>(reply + 3), 8));
  }
};

TEST_F(SimSonar, ReadsTheDistanceTheWorldSetsAndTheSensorsTexts) {
  EXPECT_EQ(sonar_read_continuous(link, 1), 120);
  // The poll asked the bus's status; how often depends on how fast this
  // machine runs against the brick's clock, so it is not counted.
  EXPECT_GE(sent_with_opcode(*script, 0x0E).size(), 1u);
  // 157 * 1.41 = 221.37, truncated to 221.
  EXPECT_EQ(sonar_read_average(link, 1, 2, 0), 221);     // second echo at 157 cm
  EXPECT_EQ(read_text(0x00), "V1.0");
  EXPECT_EQ(read_text(0x08), "LEGO");
  EXPECT_EQ(read_text(0x10), "Sonar");
  EXPECT_TRUE(status_ok(link.status));
}

TEST_F(SimSonar, SingleShotHoldsItsMeasurementUntilContinuousAgain) {
  sonar_set_single_shot(link, 1);
  brick.world.sonar_cm = 40;
  // The distance is in the low byte; the mask drops a second byte if the read took two. The world
  // already says 40, so 120 can only be the held measurement.
  EXPECT_EQ(sonar_read(link, 1) & 0xFF, 120);
  EXPECT_EQ(sonar_read_continuous(link, 1), 40);
}

TEST_F(SimSonar, GivesUpAfterAboutASecondWhenThePortAnswersNothingReady) {
  sensor_setup_touch(link, 1);  // no longer a low-speed port
  const int64_t start = process_clock_ms();
  EXPECT_EQ(sonar_read_continuous(link, 1), 255);
  const int64_t took = process_clock_ms() - start;
  EXPECT_EQ(link.status.code, brickdrv::kTimeout);
  EXPECT_STREQ(link.status.file_name, "lowspeed_poll");  // the poll's limit, not the driver's time-out
  // The lower bound proves the poll kept trying for its whole limit; the upper one is wide, so a
  // slow machine still passes.
  EXPECT_GE(took, kLowSpeedPollLimitMs);
  EXPECT_LT(took, 10 * kLowSpeedPollLimitMs);
}

}  // namespace
