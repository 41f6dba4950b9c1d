/*
 * Checks the motor commands byte for byte on a recorded link, then motor_run_to on a simulated
 * brick. motor_run_to reads the count, starts the motor towards the target, reads again until the
 * count is at or past it, and ends with a stop telegram whatever the outcome. The recorded tests
 * steer that loop through the queued counts, so the number of replies decides how far a run gets.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "commands/motor_control.h"
#include "support/sim_link.h"

using testing_support::RecordedLinkTest;
using testing_support::SimLinkTest;
using Bytes = std::vector<uint8_t>;

namespace {

// A GETOUTPUTSTATE reply telegram carrying a rotation count.
Bytes output_state_reply(int32_t rotation) {
  // The count fills the last four of the 25 bytes, 21 to 24; the rest, status included, stays 0.
  Bytes reply(25, 0);
  reply[0] = 0x02;
  reply[1] = 0x06;
  wire::put_u32(reply.data() + 21, static_cast<uint32_t>(rotation));
  return reply;
}

const Bytes kQueryA = {0x00, 0x06, 0x00};
const Bytes kCoastA = {0x80, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// Braking also has power 0, but unlike coasting it keeps the mode and run-state bytes set.
const Bytes kBrakeA = {0x80, 0x04, 0x00, 0x00, 0x07, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00};

// Power is the raw byte, so a reverse run is passed in two's complement: -75 is 256 - 75 = 181, or
// 0xB5.
Bytes run_form(uint8_t port, uint8_t power) {
  return {0x80, 0x04, port, power, 0x05, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00};
}

}  // namespace

using MotorControl = RecordedLinkTest;

TEST_F(MotorControl, SendersBuildTheirTelegramsByteForByte) {
  struct Case {
    const char* what;
    std::function<void(BrickConnection&)> call;
    Bytes expected;
  };
  const Case cases[] = {
      {"forward OUT_C 100", [](BrickConnection& l) { motor_forward(l, 2, 100); }, run_form(2, 0x64)},
      {"forward OUT_B 75", [](BrickConnection& l) { motor_forward(l, 1, 75); }, run_form(1, 0x4B)},
      {"reverse OUT_B 75", [](BrickConnection& l) { motor_reverse(l, 1, 75); }, run_form(1, 0xB5)},
      {"reverse 50", [](BrickConnection& l) { motor_reverse(l, 0, 50); }, run_form(0, 0xCE)},
      {"reverse -50 runs forward", [](BrickConnection& l) { motor_reverse(l, 0, -50); }, run_form(0, 0x32)},
      {"stop without brake", [](BrickConnection& l) { motor_stop(l, 0, false); }, kCoastA},
      {"coast", [](BrickConnection& l) { motor_coast(l, 0); }, kCoastA},
      {"stop with brake", [](BrickConnection& l) { motor_stop(l, 0, true); }, kBrakeA},
      {"brake", [](BrickConnection& l) { motor_brake(l, 0); }, kBrakeA},
      {"reset relative", [](BrickConnection& l) { motor_reset_position(l, 1, 1); }, {0x80, 0x0A, 0x01, 0x01}},
      {"reset absolute", [](BrickConnection& l) { motor_reset_position(l, 2, 0); }, {0x80, 0x0A, 0x02, 0x00}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the size check proves that one call sends exactly one telegram.
    script->sent.clear();
    c.call(link);
    ASSERT_EQ(script->sent.size(), 1u) << c.what;
    EXPECT_EQ(script->sent[0], c.expected) << c.what;
  }
}

TEST_F(MotorControl, RotationCountDecodesSignedLittleEndian) {
  // 40000 does not fit a signed 16-bit value, and 51200 is 0xC800, whose second byte has its top
  // bit set, so narrowing or sign-extending single bytes would show here.
  for (int32_t count : {-1, 40000, -40000, 51200, INT32_MIN}) {
    script->replies.push_back(output_state_reply(count));
    EXPECT_EQ(motor_rotation_count(link, 1), count);
    EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x06, 0x01}));
  }
  // No reply stored: the fill reads 16843009 and the failure is in the status.
  EXPECT_EQ(motor_rotation_count(link, 0), 16843009);
  EXPECT_TRUE(status_fatal(link.status));
}

TEST_F(MotorControl, RunToAtTheCurrentCountStartsReadsOnceAndStops) {
  // One reply serves the reading before the start and one the reading after it; a target equal to
  // the count runs forward.
  script->replies.push_back(output_state_reply(120));
  script->replies.push_back(output_state_reply(120));
  EXPECT_EQ(motor_run_to(link, 0, 40, 120, false), RunToOutcome::reached);
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kQueryA, run_form(0, 40), kQueryA, kCoastA}));
}

TEST_F(MotorControl, RunToBelowTheCountReversesAndStopsOnFirstReadingAtOrPast) {
  // The first count, 100, is above the target of 10, so power 40 goes out as -40, 0xD8. 60 and 20
  // are still above 10, 5 ends the run, and -30 is left unread.
  for (int32_t count : {100, 60, 20, 5, -30}) script->replies.push_back(output_state_reply(count));
  EXPECT_EQ(motor_run_to(link, 0, 40, 10, true), RunToOutcome::reached);
  EXPECT_EQ(script->sent,
            (std::vector<Bytes>{kQueryA, run_form(0, 0xD8), kQueryA, kQueryA, kQueryA, kBrakeA}));
}

using SimMotorControl = SimLinkTest;

TEST_F(SimMotorControl, RunToReachesTargetsOnASimulatedBrickInBothDirections) {
  EXPECT_EQ(motor_run_to(link, 1, 100, 90, false), RunToOutcome::reached);
  // Index 0 is the first query, so the start telegram is at 1.
  EXPECT_EQ(script->sent[1], run_form(1, 0x64));
  EXPECT_EQ(script->sent.back(), (Bytes{0x80, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // The motor may run past the target before the stop takes effect, so only the near side is
  // checked.
  EXPECT_GE(sim::motor_counts(brick.motors.motor[1]).rotation, 90);

  script->sent.clear();
  EXPECT_EQ(motor_run_to(link, 1, 100, -90, true), RunToOutcome::reached);
  EXPECT_EQ(script->sent[1], run_form(1, 0x9C));
  EXPECT_EQ(script->sent.back(), (Bytes{0x80, 0x04, 0x01, 0x00, 0x07, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_LE(sim::motor_counts(brick.motors.motor[1]).rotation, -90);
}

TEST_F(SimMotorControl, RunToGivesUpOnAStalledMotorWithinItsBound) {
  brick.motors.stalled[0] = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(motor_run_to(link, 0, 75, 360, false), RunToOutcome::stalled);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lower bound keeps a motor that is merely slow to move from being given up at once; the
  // upper one only has to prove that the wait ends.
  EXPECT_GE(seconds, 0.45);
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(script->sent.back(), kCoastA);
}

TEST_F(MotorControl, RunToReportsALinkThatFails) {
  // The replies end half-way: the motor is stopped and the failure reported.
  for (int32_t count : {0, 10, 20}) script->replies.push_back(output_state_reply(count));
  // The third query in the loop gets no reply. motor_rotation_count would give 16843009 for it,
  // which is past 1000, so a count used without its status would be reported as reached.
  EXPECT_EQ(motor_run_to(link, 0, 50, 1000, false), RunToOutcome::link_failed);
  EXPECT_EQ(script->sent.size(), 6u);  // query, start, three queries, stop
  EXPECT_EQ(script->sent.back(), kCoastA);

  // No first reading: the motor is never started.
  script->sent.clear();
  EXPECT_EQ(motor_run_to(link, 0, 50, 1000, false), RunToOutcome::link_failed);
  // The stop goes out even though no start did.
  EXPECT_EQ(script->sent, (std::vector<Bytes>{kQueryA, kCoastA}));
}
