/*
 * Checks how the simulated motors turn, coast, brake, stall and count, and that a tone is kept as
 * it was sent. The motor tests send an output command, move the brick's clock on with pass_ms and
 * then ask for the output state, whose reply carries the three counters. Expected angles follow
 * from 9 degrees a second per percent of power. The tone test stands apart, with a brick of its
 * own whose clock is not set by hand.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

using Bytes = std::vector<uint8_t>;

namespace {

// A simulated brick whose clock the test moves on by hand, so that a loaded
// machine's delays between telegrams move no motor.
class SimMotors : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::sim_init(brick, {});
    brick.manual_ms = 0;
  }
  void TearDown() override { sim::sim_release(brick); }

  // This only adds to a number: the movement is worked out when the next telegram reaches the
  // brick.
  void pass_ms(int ms) { brick.manual_ms += ms; }

  void send(const Bytes& telegram) { sim::sim_handle(brick, telegram.data(), telegram.size()); }

  // Type 0x80 asks for no reply. A negative power travels as its two's complement byte, so -20 is
  // sent as 236.
  void set_output(uint8_t port, int8_t power, uint8_t mode, uint8_t regulation, uint8_t run_state) {
    send({0x80, 0x04, port, static_cast<uint8_t>(power), mode, regulation, 0x00, run_state, 0, 0, 0, 0});
  }
  void run(uint8_t port, int8_t power) { set_output(port, power, 0x05, 0x01, 0x20); }
  void coast(uint8_t port) { set_output(port, 0, 0x00, 0x00, 0x00); }
  void brake(uint8_t port) { set_output(port, 0, 0x07, 0x01, 0x20); }

  Bytes output_state(uint8_t port) {
    const Bytes ask = {0x00, 0x06, port};
    return sim::sim_handle(brick, ask.data(), ask.size());
  }
  // The rotation count is the last of three 32-bit counters, at bytes 13, 17 and 21 of the reply.
  int32_t rotation(uint8_t port) { return wire::get_i32(output_state(port).data() + 21); }

  sim::SimBrick brick;
};

}  // namespace

TEST_F(SimMotors, OutputStateReportsEveryField) {
  run(1, 50);
  pass_ms(1000);
  const Bytes reply = output_state(1);
  ASSERT_EQ(reply.size(), 25u);
  // From byte 3 on, the reply repeats what set_output sent: port, power, mode, regulation, a zero,
  // run state and four zeros.
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 13),
            (Bytes{0x02, 0x06, 0x00, 0x01, 50, 0x05, 0x01, 0x00, 0x20, 0, 0, 0, 0}));
  // 9 degrees a second per percent: 450 degrees, in all three counters.
  for (int offset : {13, 17, 21}) EXPECT_NEAR(wire::get_i32(reply.data() + offset), 450, 2) << offset;
  EXPECT_EQ(output_state(3)[2], wire::kBadInputOutput);
}

TEST_F(SimMotors, ReversePowerTurnsBackwardAndOtherPortsStayStill) {
  run(0, -20);
  pass_ms(500);
  EXPECT_NEAR(rotation(0), -90, 2);
  EXPECT_EQ(rotation(1), 0);
  EXPECT_EQ(rotation(2), 0);
}

TEST_F(SimMotors, CoastRunsDownWithinATenthOfASecondAndBrakeStopsAtOnce) {
  run(0, 100);
  run(1, 100);
  pass_ms(1000);
  coast(0);
  brake(1);
  const int32_t coast_start = rotation(0);
  const int32_t brake_start = rotation(1);
  pass_ms(50);
  const int32_t coasting = rotation(0);
  // At a loss of 9 degrees a second per ms, the first 50 ms of coasting cover 33.75 of the 45
  // degrees. The next 60 ms pass the 100 ms at which the motor rests.
  EXPECT_GT(coasting, coast_start + 20);  // still turning half-way
  pass_ms(60);
  const int32_t stopped = rotation(0);
  pass_ms(1000);
  EXPECT_EQ(rotation(0), stopped);
  // From 900 degrees a second to rest in 100 ms: 45 degrees.
  EXPECT_NEAR(stopped - coast_start, 45, 2);
  EXPECT_EQ(rotation(1), brake_start);
}

TEST_F(SimMotors, ResetsClearTheirOwnCounter) {
  run(2, 10);
  pass_ms(1000);
  send({0x80, 0x0A, 0x02, 0x01});  // relative: block tacho count
  Bytes reply = output_state(2);
  EXPECT_NEAR(wire::get_i32(reply.data() + 13), 90, 2);
  EXPECT_NEAR(wire::get_i32(reply.data() + 17), 0, 1);
  EXPECT_NEAR(wire::get_i32(reply.data() + 21), 90, 2);
  send({0x80, 0x0A, 0x02, 0x00});  // absolute: rotation count
  reply = output_state(2);
  EXPECT_NEAR(wire::get_i32(reply.data() + 13), 90, 2);
  EXPECT_NEAR(wire::get_i32(reply.data() + 21), 0, 1);
}

// The tacho count runs on from switch-on through every later command: a new
// movement zeroes only the block count, each reset flag only its own counter.
// Whole-degree moves on the test's clock, so the counters are exact.
TEST_F(SimMotors, TachoCountRunsOnAcrossOutputStatesAndResets) {
  const Bytes reset_block = {0x80, 0x0A, 0x00, 0x01};
  const Bytes reset_rotation = {0x80, 0x0A, 0x00, 0x00};
  // Builds the same telegram as set_output for port 0, but returns it so that the table can hold
  // it.
  auto set_state = [](int8_t power, uint8_t mode, uint8_t regulation, uint8_t run_state) {
    return Bytes{0x80, 0x04, 0x00, static_cast<uint8_t>(power), mode, regulation, 0x00, run_state, 0, 0, 0, 0};
  };
  // Each counter goes out low byte first. The cast to unsigned keeps the two's complement bits, so
  // -90 becomes A6 FF FF FF.
  auto counters = [](int32_t tacho, int32_t block, int32_t rotation) {
    Bytes bytes;
    for (int32_t v : {tacho, block, rotation})
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    return bytes;
  };
  struct Step {
    const char* what;
    Bytes telegram;
    int then_ms;
    Bytes counters_after;  // tacho, block tacho, rotation count, as the reply carries them
  };
  // The steps build on each other, so their order matters. Running back at -20 for 500 ms takes 90
  // degrees off: tacho 900 to 810, block 0 to -90. The motor keeps running through both resets, so
  // the 500 ms after the second one bring tacho to 720 and the two cleared counters to -90.
  const Step steps[] = {
      {"run at 50", set_state(50, 0x05, 0x01, 0x20), 1000, counters(450, 450, 450)},
      {"run again, same power", set_state(50, 0x05, 0x01, 0x20), 1000, counters(900, 450, 900)},
      {"brake", set_state(0, 0x07, 0x01, 0x20), 500, counters(900, 0, 900)},
      {"coast", set_state(0, 0x00, 0x00, 0x00), 500, counters(900, 0, 900)},
      {"idle, motor on", set_state(0, 0x01, 0x00, 0x00), 0, counters(900, 0, 900)},
      {"run back at -20", set_state(-20, 0x05, 0x01, 0x20), 500, counters(810, -90, 810)},
      {"reset the block count", reset_block, 0, counters(810, 0, 810)},
      {"reset the rotation count", reset_rotation, 500, counters(720, -90, -90)},
      {"brake after the resets", set_state(0, 0x07, 0x01, 0x20), 0, counters(720, 0, -90)},
  };
  for (const Step& step : steps) {
    send(step.telegram);
    pass_ms(step.then_ms);
    const Bytes reply = output_state(0);
    ASSERT_EQ(reply.size(), 25u) << step.what;
    EXPECT_EQ(Bytes(reply.begin() + 13, reply.end()), step.counters_after) << step.what;
  }
}

TEST_F(SimMotors, StalledMotorDoesNotTurn) {
  brick.motors.stalled[0] = true;
  run(0, 100);
  pass_ms(1000);
  EXPECT_EQ(rotation(0), 0);
  // The reading above must come before the flag is cleared: it makes the brick work out the first
  // second while the motor is still stalled. After that the old command goes on, and only the
  // second second counts.
  brick.motors.stalled[0] = false;
  pass_ms(1000);
  EXPECT_NEAR(rotation(0), 900, 2);
}

TEST(SimTones, ToneIsKeptWithItsTime) {
  sim::SimBrick brick;
  sim::sim_init(brick, {});
  // Both values are sent low byte first: 0x0B + 2 * 256 is 523 Hz, and 0x64 is 100 ms.
  const Bytes tone = {0x80, 0x03, 0x0B, 0x02, 0x64, 0x00};
  sim::sim_handle(brick, tone.data(), tone.size());
  ASSERT_EQ(brick.sound_program.tones.size(), 1u);
  EXPECT_EQ(brick.sound_program.tones[0].frequency_hz, 523);
  EXPECT_EQ(brick.sound_program.tones[0].duration_ms, 100);
  EXPECT_GE(brick.sound_program.tones[0].t_ms, 0);
  // The small margin lets a tone kept at this very instant pass the strict comparison.
  EXPECT_LT(brick.sound_program.tones[0].t_ms, sim::sim_now_ms(brick) + 1e-9);
  sim::sim_release(brick);
}
