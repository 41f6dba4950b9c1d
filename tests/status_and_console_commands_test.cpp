/*
 * Runs console commands in process and compares both the text they print and the telegrams they
 * send. The reply builders make the byte strings a brick would answer with, and RecordedLink
 * serves them through console_state.link while keeping what was sent. ConsoleCapture resets
 * console_state when it is made, so it has to exist before a RecordedLink is set up on that state.
 * Console routines and scripted answers append to the same g_calls string, which makes their
 * relative order checkable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interpreter/console_routines.h"
#include "interpreter/status_snapshot.h"
#include "support/console_capture.h"
#include "support/recording_transport.h"

using testing_support::RecordedLink;
using testing_support::ConsoleCapture;
using Bytes = std::vector<uint8_t>;

namespace {

// The rotation fills the last four of the 25 bytes, offsets 21 to 24. The cast keeps the bit
// pattern of a negative count, so -45 becomes 0xFFFFFFD3.
Bytes output_state_reply(uint8_t port, int32_t rotation) {
  Bytes reply(25, 0);
  reply[0] = 0x02;
  reply[1] = 0x06;
  reply[3] = port;
  wire::put_u32(reply.data() + 21, static_cast<uint32_t>(rotation));
  return reply;
}

// Low byte first: 7912 is 0x1EE8 and goes out as 0xE8, 0x1E.
Bytes battery_reply(uint16_t mv) { return {0x02, 0x0B, 0x00, static_cast<uint8_t>(mv), static_cast<uint8_t>(mv >> 8)}; }

// Each version has its minor number first: 124, 1 is protocol 1.124 and 28, 1 is firmware 1.28.
Bytes firmware_reply() { return {0x02, 0x88, 0x00, 124, 1, 28, 1}; }

Bytes device_info_reply(uint32_t free_flash) {
  Bytes reply(33, 0);
  reply[0] = 0x02;
  reply[1] = 0x9B;
  std::memcpy(reply.data() + 3, "NXT", 3);
  wire::put_u32(reply.data() + 29, free_flash);
  return reply;
}

// Which console routines a command called, in order.
std::string g_calls;
// Records instead of drawing, so the text a test captures is what the command itself printed.
struct RecordingRoutines : ConsoleRoutines {
  void show_connection_menu() override { g_calls += "menu,"; }
  void setup_bluetooth() override { g_calls += "bluetooth,"; }
  void setup_usb() override { g_calls += "usb,"; }
  void print_banner() override { g_calls += "banner,"; }
  void print_status_line() override { g_calls += "status line,"; }
  void clear_screen() override { g_calls += "clear,"; }
};

class ConsoleCommands : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }

  // Declared before console, which is given its address and holds it until the fixture goes.
  RecordingRoutines routines;
  ConsoleCapture console{&routines};
};

}  // namespace

TEST(StatusCommand, QueriesEverythingFirstThenPrintsNineLinesAndThePrompt) {
  ConsoleCapture console;
  console_state.left_port = OUT_C;  // roles do not change the report's order
  RecordedLink recorded(console_state.link);
  auto& script = recorded.script;
  // In the order of the queries. The version reply appears twice because firmware and protocol are
  // asked for separately.
  script->replies = {output_state_reply(0, 360), output_state_reply(1, -45), output_state_reply(2, 0),
                     battery_reply(7912), firmware_reply(), firmware_reply(), device_info_reply(60304)};
  EXPECT_EQ(console.run("GetStatus();"),
            "NXT Robot Status:\n"
            "-----------------\n"
            "OUT_A Rotation: 360\n"
            "OUT_B Rotation: -45\n"
            "OUT_C Rotation: 0\n"
            "Battery Level: 7912 millivolts.\n"
            "Firmware Version: 1.28\n"
            "Protocol Version: 1.124\n"
            "Available Flash: 58.8906KB\n"
            ">>>");
  ASSERT_EQ(script->sent.size(), 7u);
  EXPECT_EQ(script->sent[0], (Bytes{0x00, 0x06, 0x00}));
  EXPECT_EQ(script->sent[1], (Bytes{0x00, 0x06, 0x01}));
  EXPECT_EQ(script->sent[2], (Bytes{0x00, 0x06, 0x02}));
  EXPECT_EQ(script->sent[3], (Bytes{0x00, 0x0B}));
  // The report also fills the snapshot fields, unrounded: 60304 / 1024 is 58.890625 here, against
  // 58.8906 in the text.
  EXPECT_EQ(console_state.battery_mv, 7912);
  EXPECT_DOUBLE_EQ(console_state.firmware_ver, 1.28);
  EXPECT_DOUBLE_EQ(console_state.protocol_ver, 1.124);
  EXPECT_DOUBLE_EQ(console_state.flash_kb, 60304 / 1024.0);

  // A whole number of kilobytes has no decimal point.
  script->replies = {output_state_reply(0, 0), output_state_reply(1, 0), output_state_reply(2, 0),
                     battery_reply(8000), firmware_reply(), firmware_reply(), device_info_reply(100 * 1024)};
  const std::string shown = console.run("GetStatus();");
  EXPECT_NE(shown.find("Available Flash: 100KB\n>>>"), std::string::npos) << shown;
}

TEST_F(ConsoleCommands, ClsRefreshesTheSnapshotOnlyWithABrick) {
  RecordedLink recorded(console_state.link);
  // The second byte tells the queries apart; the default case serves the device info request.
  recorded.script->answer = [](const uint8_t* telegram, std::size_t) {
    g_calls += "query,";
    switch (telegram[1]) {
      case 0x0B: return battery_reply(7900);
      case 0x88: return firmware_reply();
      default: return device_info_reply(1024);
    }
  };
  EXPECT_EQ(console.run("Cls();"), ">>>");
  // The snapshot's queries come between the banner and the status line.
  EXPECT_EQ(g_calls, "clear,banner,query,query,query,query,status line,");
  EXPECT_EQ(recorded.script->sent, (std::vector<Bytes>{{0x00, 0x0B}, {0x01, 0x88}, {0x01, 0x88}, {0x01, 0x9B}}));

  // A query that is not answered ends the snapshot there.
  g_calls.clear();
  recorded.script->sent.clear();
  // An empty reply stands for silence. One query is then recorded instead of four, yet the status
  // line is still drawn.
  recorded.script->answer = [](const uint8_t*, std::size_t) {
    g_calls += "query,";
    return Bytes{};
  };
  console.run("Cls();");
  EXPECT_EQ(g_calls, "clear,banner,query,status line,");
  EXPECT_FALSE(console_state.battery_known);
  EXPECT_FALSE(console_state.flash_known);
  forget_status_fields(console_state);
  console_state.battery_known = console_state.firmware_known = console_state.protocol_known =
      console_state.flash_known = true;

  g_calls.clear();
  recorded.script->sent.clear();
  // With the link closed the screen is still redrawn, but no query comes between banner and status
  // line.
  link_close(console_state.link);
  EXPECT_EQ(console.run("Cls();"), ">>>");
  EXPECT_EQ(g_calls, "clear,banner,status line,");
  EXPECT_TRUE(recorded.script->sent.empty());
}

TEST_F(ConsoleCommands, ConnCloseReleasesTheDeviceAndSaysSo) {
  RecordedLink recorded(console_state.link);
  auto& script = recorded.script;
  const std::string closed =
      "\nTarvik is closing NXT Connection. Please wait...\n"
      "\nTarvik has closed connection with NXT. To researt use ReConn();\n\n>>>";
  EXPECT_EQ(console.run("ConnClose();"), closed);
  EXPECT_EQ(console_state.link.device, nullptr);
  EXPECT_EQ(console.run("ConnClose();"), closed);  // a second close touches nothing
  EXPECT_TRUE(script->sent.empty());
}

// The choice is read from standard input and kept in conn_type. The set-up routines here just
// record their call, so no link is opened.
TEST_F(ConsoleCommands, ReConnRunsTheSetUpOfTheChoice) {
  EXPECT_EQ(console.run("ReConn();", "1\n"), "Connecting to Lego NXT, this might take some time.\n");
  EXPECT_EQ(g_calls, "menu,bluetooth,");
  EXPECT_EQ(console_state.conn_type, 1);

  g_calls.clear();
  EXPECT_EQ(console.run("ReConn();", "2\n"), "");
  EXPECT_EQ(g_calls, "menu,usb,");
  EXPECT_EQ(console_state.conn_type, 2);
}
