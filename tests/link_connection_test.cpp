// Opening and closing a connection, and which bricks a search finds in
// which order, with simulated bricks named in TARVIK_BRICKS.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands/brick_commands.h"
#include "link/brick_info.h"
#include "link/direct_transport.h"
#include "support/scoped_link.h"
#include "support/recording_transport.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/test_context.h"

using testing_support::ScopedEnv;
using testing_support::SimProcess;

namespace {

// Every resource name a search yields, in order; empty when it finds
// nothing. The search runs through a context made from the environment as
// the test has set it; said receives what a program would show.
std::vector<std::string> search_names(uint16_t bluetooth, brickdrv::DriverStatus& status, std::string* said = nullptr) {
  std::vector<std::string> names;
  testing_support::TestContext context;
  // The destructor copies the context's messages into said on both ways out, the early return
  // without a search and the normal one. tell is declared after context, so it is destroyed first
  // and still reads a live context.
  struct Tell {
    testing_support::TestContext& context;
    std::string* said;
    ~Tell() {
      if (said) *said = context.said();
    }
  } tell{context, said};
  DriverDeviceSearch* search = DriverDevice::create_device_search(context, bluetooth, 1, status);
  if (!search) return names;
  char name[256] = {};
  for (;;) {
    // Each round has a status of its own. get_name fails past the last brick, which is how the
    // loop ends, and that expected failure must not land in the caller's status, which keeps what
    // create_device_search left there.
    brickdrv::DriverStatus step;
    search->get_name(name, step);
    if (step.code < 0) break;
    names.push_back(name);
    // The status of this step is not looked at: when it moves past the last brick, the next
    // get_name gives a negative code and the loop stops there.
    search->advance(step);
  }
  DriverDevice::destroy_device_search(search);
  return names;
}

}  // namespace

TEST(LinkConnection, CloseTwiceAndCloseNeverOpenedDoNothing) {
  testing_support::ScopedLink scoped_never;
  BrickConnection& never = scoped_never.link;
  // Without a device the close must be silent: the status stays ok and does not turn into
  // kNoDevice as it does for a command.
  link_close(never);
  EXPECT_EQ(never.device, nullptr);
  EXPECT_TRUE(status_ok(never.status));

  ScopedEnv bricks("TARVIK_BRICKS", "sim");
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb(link));
  EXPECT_NE(link.device, nullptr);
  link_close(link);
  EXPECT_EQ(link.device, nullptr);
  link_close(link);
  EXPECT_EQ(link.device, nullptr);
}

// A missing device shows in two places, the zero returned and the code in status, and the calls
// must not open anything on their own: device is still null at the end.
TEST(LinkConnection, SendsAndQueriesWithoutADeviceFailAndReturnZero) {
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  const uint8_t keep_alive[] = {0x0D};
  EXPECT_EQ(link_send(link, 0, keep_alive, 1, nullptr, 0), 0u);
  EXPECT_EQ(link.status.code, brickdrv::kNoDevice);
  EXPECT_EQ(brick_play_tone(link, 440, 10), 0u);
  // Zero is also what a brick with no free flash gives, so the status is what tells a failed query
  // from a real figure.
  EXPECT_EQ(brick_free_flash_kb(link), 0.0);
  EXPECT_TRUE(status_fatal(link.status));
  EXPECT_EQ(link.device, nullptr);
}

TEST(LinkConnection, OpenAfterCloseReusesTheRecordAndClearsTheOldFailure) {
  ScopedEnv bricks("TARVIK_BRICKS", "sim");
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb(link));
  link_close(link);
  brick_keep_alive(link);  // no device: leaves a failure behind
  ASSERT_TRUE(status_fatal(link.status));

  ASSERT_TRUE(link_open_usb(link));
  // The keep-alive above left a failure in the same record. A code of 0 right after the open shows
  // that the open cleared it, before another command has had a chance to.
  EXPECT_EQ(link.status.code, 0);
  // The level is in millivolts, so the bound means more than 7 V. It takes a real answer over the
  // new device to pass; a zero would not.
  EXPECT_GT(brick_battery_level(link), 7000);
  EXPECT_TRUE(status_ok(link.status));

  // An open on a connection that still holds a device replaces it.
  ASSERT_TRUE(link_open_usb_bt(link));
  EXPECT_TRUE(link_is_open(link));
}

// A failed open returns false, puts the reason in status and leaves device null, so the caller has
// nothing half open to close.
TEST(LinkConnection, AFailedSearchFailsTheOpen) {
  ScopedEnv bricks("TARVIK_BRICKS", "");
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  EXPECT_FALSE(link_open_usb_bt(link));
  EXPECT_EQ(link.status.code, brickdrv::kNoBrickFound);
  EXPECT_EQ(link.device, nullptr);
}

// The search keeps no link: get_device opens the brick at its position, and
// fails when another brick answers there now.
TEST(LinkConnection, GetDeviceOpensTheBrickTheSearchFoundOrFails) {
  brickdrv::Settings settings;
  settings.bricks = "sim:A sim:B";
  testing_support::TestContext context(settings);
  brickdrv::SearchReport report;
  std::vector<brickdrv::BrickCandidate> found = brickdrv::find_bricks(context, {}, report);
  ASSERT_EQ(found.size(), 2u);
  found[0].name = "Other";  // as if the brick there had been renamed since
  // The search is built straight from the edited candidates. create_device_search would look for
  // the bricks afresh and find the true name again. found has been moved from and is not used
  // after this.
  DriverDeviceSearch search(context, std::move(found));
  brickdrv::DriverStatus status;
  // The candidate says Other but the brick at that position answers as A, so the names differ and
  // no device is handed out.
  EXPECT_EQ(search.get_device(status), nullptr);
  EXPECT_EQ(status.code, brickdrv::kNoBrickFound);

  // A refused get_device leaves the search usable and in place. One step leads from position 0 to
  // position 1, which is brick B, hence SIM::B::1.
  search.advance(status);
  DriverDevice* device = search.get_device(status);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->resource_name(), "SIM::B::1");
  // The device belongs to whoever called get_device and is released on its own, while the search
  // here is a local object that ends with the test.
  DriverDevice::destroy_device(device);

  // Past the last brick: failure, and the name buffer stays as it was.
  search.advance(status);
  EXPECT_EQ(status.code, brickdrv::kSearchExhausted);
  char name[256] = "unchanged";
  search.get_name(name, status);
  EXPECT_STREQ(name, "unchanged");
  EXPECT_EQ(search.get_device(status), nullptr);
  EXPECT_TRUE(status.code < 0);
}

// Commas and blanks both separate entries, and an entry without a name gives a brick called NXT.
// The number at the end of a resource name is the entry's position in the list, counted from 0.
TEST(DeviceSearch, SimulatedBricksCountAsUsbAndKeepListOrder) {
  ScopedEnv bricks("TARVIK_BRICKS", "sim:Alpha, sim:Beta sim");
  brickdrv::DriverStatus status;
  EXPECT_EQ(search_names(0, status), (std::vector<std::string>{"SIM::Alpha::0", "SIM::Beta::1", "SIM::NXT::2"}));
  EXPECT_EQ(search_names(1, status), (std::vector<std::string>{"SIM::Alpha::0", "SIM::Beta::1", "SIM::NXT::2"}));
  EXPECT_TRUE(status_ok(status));

  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  ASSERT_TRUE(link_open_usb(link));
  EXPECT_EQ(link.device->resource_name(), "SIM::Alpha::0");  // the first brick found
  EXPECT_EQ(brick_name(link), "Alpha");
}

TEST(DeviceSearch, EntriesThatCannotBeOpenedOrDoNotAnswerArePassedOver) {
  const std::string dir = testing_support::make_temp_dir();
  const std::string file = dir + "/not-a-device";
  { std::ofstream(file) << "keep me"; }
  // Four entries fail in different ways: a missing path, a regular file, a device that is no
  // brick, and a refused port. They take positions 0 to 3 and still count, so the brick that
  // answers is SIM::Last::4.
  ScopedEnv bricks("TARVIK_BRICKS", "serial:/nonexistent/tty serial:" + file +
                                        " serial:/dev/null tcp:127.0.0.1:1 sim:Last");
  brickdrv::DriverStatus status;
  // The Bluetooth flag must be 1 here. With 0 the serial and tcp entries would be left out for
  // their kind and their failures would not be tried.
  EXPECT_EQ(search_names(1, status), (std::vector<std::string>{"SIM::Last::4"}));
  EXPECT_EQ(testing_support::read_file(file), "keep me");  // nothing was written into the file
  // The file goes first, because rmdir removes only an empty directory.
  std::remove(file.c_str());
  ::rmdir(dir.c_str());
}

TEST(DeviceSearch, EachUnparsableEntryGetsOneLineNamingIt) {
  ScopedEnv bricks("TARVIK_BRICKS", "sim:Good bogus tcp:nohost sim:");
  brickdrv::DriverStatus status;
  std::string err;
  const auto names = search_names(0, status, &err);
  EXPECT_EQ(names, (std::vector<std::string>{"SIM::Good::0"}));
  // Three bad entries, three line ends: bogus, tcp:nohost and sim: with nothing after the colon.
  // The tcp entry is reported although this search runs without the Bluetooth flag.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
  EXPECT_NE(err.find("'bogus'"), std::string::npos) << err;
  EXPECT_NE(err.find("'tcp:nohost'"), std::string::npos) << err;
  EXPECT_NE(err.find("'sim:'"), std::string::npos) << err;
}

TEST(DeviceSearch, BluetoothEntriesOnlyWithTheBluetoothFlagAndInListOrder) {
  SimProcess pty, tcp;
  ASSERT_TRUE(pty.start(testing_support::tarvik_sim_path(), {"--pty", "--name", "PtyBrick"}));
  ASSERT_TRUE(tcp.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--name", "TcpBrick"}));
  const std::string pty_path = pty.first_line();
  // Port 0 lets the system choose a free port, so the real address is known only from the line the
  // simulator prints.
  const std::string tcp_address = tcp.first_line();  // 127.0.0.1:PORT
  // The simulated brick stands between the two Bluetooth ones, so a search that grouped entries by
  // kind would give a different order from the one expected below.
  ScopedEnv bricks("TARVIK_BRICKS", "tcp:" + tcp_address + " sim:Mid serial:" + pty_path);

  brickdrv::DriverStatus status;
  // The tcp entry is left out but keeps its place in the count, so the simulated brick is number 1
  // and not 0. Bluetooth names end in the address or path instead of a position.
  EXPECT_EQ(search_names(0, status), (std::vector<std::string>{"SIM::Mid::1"}));
  EXPECT_EQ(search_names(1, status),
            (std::vector<std::string>{"BT::TcpBrick::" + tcp_address, "SIM::Mid::1", "BT::PtyBrick::" + pty_path}));

  // A USB-only open with only Bluetooth bricks reachable fails.
  ScopedEnv only_bluetooth("TARVIK_BRICKS", "serial:" + pty_path);
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  EXPECT_FALSE(link_open_usb(link));
  // The same record that has just failed a USB-only open is used again, so a failed open must
  // leave it fit for another try.
  EXPECT_TRUE(link_open_usb_bt(link));
  EXPECT_EQ(brick_name(link), "PtyBrick");
}
