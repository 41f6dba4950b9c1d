// The brick information queries: versions in their decimal form, the name
// and the free flash, from GET FIRMWARE VERSION and GET DEVICE INFO replies.
#include <gtest/gtest.h>

#include <string>

#include "link/brick_info.h"
#include "support/sim_link.h"

using testing_support::RecordedLink;
using testing_support::RecordedLinkTest;
using testing_support::SimLinkTest;
using Bytes = std::vector<uint8_t>;

namespace {

// GET FIRMWARE VERSION reply: protocol minor, major, firmware minor, major.
Bytes firmware_reply(uint8_t protocol_major, uint8_t protocol_minor, uint8_t firmware_major,
                     uint8_t firmware_minor) {
  return {0x02, 0x88, 0x00, protocol_minor, protocol_major, firmware_minor, firmware_major};
}

// GET DEVICE INFO reply: 15 name bytes, 7 address bytes, 4 signal, 4 free flash.
Bytes device_info_reply(const std::string& name_bytes, uint32_t free_flash) {
  Bytes reply = {0x02, 0x9B, 0x00};
  for (std::size_t i = 0; i < 15; ++i) reply.push_back(i < name_bytes.size() ? name_bytes[i] : 0);
  for (int i = 0; i < 11; ++i) reply.push_back(0x11);
  for (int i = 0; i < 4; ++i) reply.push_back(static_cast<uint8_t>(free_flash >> (8 * i)));
  return reply;
}

}  // namespace

struct VersionCase {
  uint8_t minor;
  double version;  // for major 1
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << "minor " << int(c.minor); }

class DecimalVersionTest : public ::testing::TestWithParam<VersionCase>, public RecordedLink {};

TEST_P(DecimalVersionTest, BothVersionsUseTheDecimalForm) {
  const VersionCase c = GetParam();
  script->replies.push_back(firmware_reply(1, c.minor, 9, 0));
  script->replies.push_back(firmware_reply(9, 0, 1, c.minor));
  EXPECT_DOUBLE_EQ(brick_protocol_version(link), c.version);
  EXPECT_DOUBLE_EQ(brick_firmware_version(link), c.version);
  // Each query is one GET FIRMWARE VERSION system command.
  EXPECT_EQ(script->sent, (std::vector<Bytes>{{0x01, 0x88}, {0x01, 0x88}}));
  EXPECT_TRUE(status_ok(link.status));
}

INSTANTIATE_TEST_SUITE_P(Minors, DecimalVersionTest,
                         ::testing::Values(VersionCase{0, 1.0}, VersionCase{5, 1.5}, VersionCase{50, 1.5},
                                           VersionCase{1, 1.1}, VersionCase{10, 1.1}, VersionCase{100, 1.1},
                                           VersionCase{28, 1.28}, VersionCase{124, 1.124},
                                           VersionCase{255, 1.255}),
                         [](const auto& info) { return "Minor" + std::to_string(info.param.minor); });

TEST(DecimalVersion, MajorZeroAndMinorZeroGiveZero) { EXPECT_EQ(decimal_version(0, 0), 0.0); }

using BrickInfo = RecordedLinkTest;

TEST_F(BrickInfo, NameIsCutAtFifteenCharacters) {
  script->replies.push_back(device_info_reply("NXT", 0));
  script->replies.push_back(device_info_reply("ABCDEFGHIJKLMNO", 0));  // all 15 bytes are characters
  EXPECT_EQ(brick_name(link), "NXT");
  EXPECT_EQ(brick_name(link), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(script->sent.back(), (Bytes{0x01, 0x9B}));
}

TEST_F(BrickInfo, DeviceInfoNeverWritesPastTheSixteenByteNameField) {
  script->replies.push_back(device_info_reply("ABCDEFGHIJKLMNO", 77));
  struct {
    char name[16];
    char guard[8];
  } out;
  std::memset(&out, 'X', sizeof out);
  uint8_t address[6], signal[4];
  uint32_t flash = 0;
  link.device->get_device_info(out.name, address, signal, flash, link.status);
  EXPECT_EQ(std::string(out.name, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
  EXPECT_EQ(std::string(out.guard, 8), "XXXXXXXX");
  EXPECT_EQ(Bytes(address, address + 6), Bytes(6, 0x11));
  EXPECT_EQ(flash, 77u);
}

TEST_F(BrickInfo, FreeFlashIsInKilobytesWithoutRounding) {
  for (uint32_t bytes : {0u, 512u, 1024u, 131072u}) script->replies.push_back(device_info_reply("NXT", bytes));
  EXPECT_EQ(brick_free_flash_kb(link), 0.0);
  EXPECT_EQ(brick_free_flash_kb(link), 0.5);
  EXPECT_EQ(brick_free_flash_kb(link), 1.0);
  EXPECT_EQ(brick_free_flash_kb(link), 128.0);
}

TEST_F(BrickInfo, FailedQueriesGiveZeroOrAnEmptyNameAndAFailure) {
  // The script answers nothing: every query times out.
  EXPECT_EQ(brick_protocol_version(link), 0.0);
  EXPECT_EQ(link.status.code, brickdrv::kTimeout);
  EXPECT_EQ(brick_firmware_version(link), 0.0);
  EXPECT_EQ(brick_free_flash_kb(link), 0.0);
  EXPECT_EQ(brick_name(link), "");
  EXPECT_TRUE(status_fatal(link.status));

  // A reply cut short, or one where the brick reports an error, fails the same way.
  Bytes cut = device_info_reply("NXT", 4096);
  cut.resize(20);
  script->replies.push_back(cut);
  EXPECT_EQ(brick_free_flash_kb(link), 0.0);
  EXPECT_EQ(link.status.code, brickdrv::kShortReply);
  script->replies.push_back({0x02, 0x88, 0x8A, 0, 0, 0, 0});
  EXPECT_EQ(brick_firmware_version(link), 0.0);
  EXPECT_EQ(link.status.code, brickdrv::brick_status_code(0x8A));
  link_close(link);

  // Without a device nothing is asked and the failure is in status.
  EXPECT_EQ(brick_protocol_version(link), 0.0);
  EXPECT_EQ(brick_name(link), "");
  EXPECT_FALSE(brick_set_name(link, "X"));
  EXPECT_EQ(link.status.code, brickdrv::kNoDevice);
}

using SimBrickInfo = SimLinkTest;

TEST_F(SimBrickInfo, SetNameSendsSixteenBytesAndTheBrickTakesIt) {
  EXPECT_TRUE(brick_set_name(link, "Rover"));
  Bytes expected = {0x01, 0x98, 'R', 'o', 'v', 'e', 'r'};
  expected.resize(18, 0);
  EXPECT_EQ(script->sent.back(), expected);
  EXPECT_EQ(brick_name(link), "Rover");

  // A longer name is cut to 15 characters and its field stays 16 bytes.
  EXPECT_TRUE(brick_set_name(link, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(script->sent.back().size(), 18u);
  EXPECT_EQ(script->sent.back()[17], 0);
  EXPECT_EQ(brick_name(link), "ABCDEFGHIJKLMNO");
}

TEST_F(SimBrickInfo, SimulatedBrickReportsItsOwnFigures) {
  EXPECT_DOUBLE_EQ(brick_protocol_version(link), 1.124);
  EXPECT_DOUBLE_EQ(brick_firmware_version(link), 1.28);
  EXPECT_EQ(brick_free_flash_kb(link), sim::flash_free_bytes(brick.flash) / 1024.0);
  EXPECT_EQ(brick_name(link), "NXT");
}
