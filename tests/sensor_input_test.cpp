/*
 * Pins down the bytes that the sensor set-up functions send and the way scaled readings come back.
 * The first tests use a recorded link, where each telegram lands in script->sent and replies are
 * taken from script->replies, so both sides of an exchange can be compared byte for byte. The last
 * test uses a simulated brick: it sets brick.world, runs a set-up and asks the port for its
 * values, which shows that the telegrams have the intended effect. Ports are numbered from 0, so
 * IN_4 is port 3.
 */
#include <gtest/gtest.h>

#include <functional>

#include "commands/command_forms.h"
#include "commands/sensor_input.h"
#include "link/direct_transport.h"
#include "support/sim_link.h"

using testing_support::RecordedLink;
using testing_support::RecordedLinkTest;
using testing_support::SimLinkTest;
using Bytes = std::vector<uint8_t>;

namespace {

struct SetupCase {
  const char* name;
  std::function<uint32_t(BrickConnection&)> setup;
  Bytes telegram;  // type byte 0x80: no reply
};

// GoogleTest finds this overload by argument type and prints the case's name in failure messages;
// without it the parameter would appear as a dump of raw bytes.
void PrintTo(const SetupCase& one, std::ostream* out) { *out << one.name; }

// TestWithParam already derives from testing::Test, so the link and script come from the
// RecordedLink mix-in and not from RecordedLinkTest, which is a fixture itself.
class SensorSetup : public testing::TestWithParam<SetupCase>, public RecordedLink {};

TEST_P(SensorSetup, SendsOneSetInputModeWithoutReply) {
  // A set-up that was sent returns 4, whatever the sensor; a refused one returns 0, as the next
  // test shows.
  EXPECT_EQ(GetParam().setup(link), 4u);
  // Fatal on purpose, because sent[0] below must exist.
  ASSERT_EQ(script->sent.size(), 1u);
  EXPECT_EQ(script->sent[0], GetParam().telegram);
}

// The kind_ rows must give the same telegrams as the direct calls above them: kind 2 matches
// sensor_setup_light with lamp 0, and kind 3 matches it with lamp 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, SensorSetup,
    testing::Values(
        SetupCase{"touch_on_in4", [](BrickConnection& l) { return sensor_setup_touch(l, 3); }, {0x80, 0x05, 0x03, 0x01, 0x20}},
        SetupCase{"sound", [](BrickConnection& l) { return sensor_setup_sound(l, 1); }, {0x80, 0x05, 0x01, 0x07, 0x80}},
        SetupCase{"sound_raw", [](BrickConnection& l) { return sensor_setup_sound_raw(l, 1); }, {0x80, 0x05, 0x01, 0x07, 0x00}},
        SetupCase{"light_lamp_on", [](BrickConnection& l) { return sensor_setup_light(l, 2, 1); }, {0x80, 0x05, 0x02, 0x05, 0x80}},
        SetupCase{"light_lamp_on_any_nonzero", [](BrickConnection& l) { return sensor_setup_light(l, 2, 0x40); }, {0x80, 0x05, 0x02, 0x05, 0x80}},
        SetupCase{"light_lamp_off", [](BrickConnection& l) { return sensor_setup_light(l, 2, 0); }, {0x80, 0x05, 0x02, 0x06, 0x80}},
        SetupCase{"lowspeed", [](BrickConnection& l) { return sensor_setup_lowspeed(l, 0); }, {0x80, 0x05, 0x00, 0x0B, 0x00}},
        SetupCase{"kind_0_touch", [](BrickConnection& l) { return sensor_setup(l, 3, 0); }, {0x80, 0x05, 0x03, 0x01, 0x20}},
        SetupCase{"kind_1_sound", [](BrickConnection& l) { return sensor_setup(l, 1, 1); }, {0x80, 0x05, 0x01, 0x07, 0x80}},
        SetupCase{"kind_2_light_lamp_off", [](BrickConnection& l) { return sensor_setup(l, 2, 2); }, {0x80, 0x05, 0x02, 0x06, 0x80}},
        SetupCase{"kind_3_light_lamp_on", [](BrickConnection& l) { return sensor_setup(l, 2, 3); }, {0x80, 0x05, 0x02, 0x05, 0x80}},
        SetupCase{"kind_4_lowspeed", [](BrickConnection& l) { return sensor_setup(l, 0, 4); }, {0x80, 0x05, 0x00, 0x0B, 0x00}}),
    [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

using SensorSetupKind = RecordedLinkTest;

TEST_F(SensorSetupKind, OutsideTheTableSendsNothingAndReportsFailure) {
  // The table ends at kind 4, so 5 is the first value past it; -1 catches a check that tests the
  // upper bound alone on a signed value.
  for (const int kind : {5, 255, -1}) {
    // Cleared each round, so that the code checked below comes from this kind and not from the one
    // before.
    link.status = DriverStatus{};
    EXPECT_EQ(sensor_setup(link, 0, static_cast<SensorKind>(kind)), 0u) << kind;
    EXPECT_EQ(link.status.code, brickdrv::kBadArgument) << kind;
  }
  EXPECT_TRUE(script->sent.empty());
}

using SensorReadScaled = RecordedLinkTest;

TEST_F(SensorReadScaled, DecodesBytes11And12UnsignedAndFallsBackToTheFill) {
  // The test's name counts bytes without the leading 0x02, so its bytes 11 and 12 are indices 12
  // and 13 here, low byte first: 0x2A + 0 * 256 = 42.
  Bytes reply = {0x02, 0x07, 0x00, 0x02, 0x01, 0x00, 0x05, 0x80, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
  script->replies.push_back(reply);
  EXPECT_EQ(sensor_read_scaled(link, 2), 42);
  EXPECT_EQ(script->sent.back(), (Bytes{0x00, 0x07, 0x02}));
  reply[12] = 0xFF;
  // Both bytes 0xFF must read 65535; decoding them as a signed 16-bit value would give -1.
  reply[13] = 0xFF;
  script->replies.push_back(reply);
  EXPECT_EQ(sensor_read_scaled(link, 2), 65535);
  // No reply stored: the 0x01 fill reads 257 and the failure is in status.
  EXPECT_EQ(sensor_read_scaled(link, 2), 257);
  // 257 could also be a genuine reading, so a caller can tell the failure from the status alone.
  EXPECT_TRUE(status_fatal(link.status));
}

// The simulated brick answers every field in the port's type and mode.
using SimInputValues = SimLinkTest;

TEST_F(SimInputValues, AnswerEveryFieldInThePortsMode) {
  brick.world.reflected_light = 45;
  brick.world.ambient_light = 12;
  brick.world.touch = 1;
  brick.world.sound = 100;
  auto values = [&](int port) {
    // The command goes in without its type byte: the recorded telegram 0x00 0x07 0x02 in the test
    // above is the same request for port 2 with that byte in front.
    uint8_t cmd[2] = {0x07, static_cast<uint8_t>(port)};
    uint8_t reply[15] = {};
    link_send(link, 1, cmd, 2, reply, sizeof reply);
    return wire::get_input_values_reply(forms::direct_reply(reply));
  };
  struct Case {
    std::function<void()> setup;
    int port;
    uint8_t type, mode;
    int scaled;
  };
  const Case cases[] = {
      {[&] { sensor_setup_light(link, 2, 1); }, 2, 0x05, 0x80, 45},
      {[&] { sensor_setup_light(link, 2, 0); }, 2, 0x06, 0x80, 12},
      {[&] { sensor_setup_touch(link, 0); }, 0, 0x01, 0x20, 1},
      {[&] { sensor_setup_sound(link, 1); }, 1, 0x07, 0x80, 100},
  };
  for (const Case& c : cases) {
    // Both light cases use port 2, so each set-up has to run right before its reading: the first
    // gives the reflected 45, and the second replaces it and gives the ambient 12.
    c.setup();
    const wire::InputValues v = values(c.port);
    EXPECT_EQ(v.port, c.port);
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.mode, c.mode);
    EXPECT_EQ(v.scaled, c.scaled);
    EXPECT_LE(v.raw, 1023);
    EXPECT_EQ(v.normalized, v.raw);
    EXPECT_EQ(v.calibrated_value, v.raw);
  }
  // Raw mode scales to the raw value; a louder room reads a lower raw value.
  sensor_setup_sound_raw(link, 1);
  // The sound level is still the 100 set at the top; the reading after it is taken at 10 and must
  // have the higher raw value.
  const wire::InputValues loud = values(1);
  EXPECT_EQ(loud.scaled, loud.raw);
  brick.world.sound = 10;
  EXPECT_GT(values(1).raw, loud.raw);
  // A port nobody set up has no valid reading.
  EXPECT_FALSE(values(3).valid);
  // Port 0 keeps its touch set-up from the loop, so the released sensor can be read without
  // another one.
  brick.world.touch = 0;
  EXPECT_EQ(sensor_read_scaled(link, 0), 0);
}

}  // namespace
