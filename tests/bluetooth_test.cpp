// Bluetooth without a radio: addresses, the kernel's socket address, entries
// of TARVIK_BRICKS, which paired devices count as bricks, and how a machine
// without Bluetooth answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "driver/bluetooth_search.h"
#include "driver/brick_list.h"
#include "driver/driver_codes.h"
#include "driver/driver_device.h"
#include "driver/rfcomm_socket.h"
#include "link/brick_connection.h"
#include "support/scoped_link.h"

using Bytes = std::vector<uint8_t>;

namespace {

class BricksListed {
 public:
  explicit BricksListed(const char* value) {
    if (const char* old = std::getenv("TARVIK_BRICKS")) saved_ = old, had_ = true;
    if (value) setenv("TARVIK_BRICKS", value, 1);
    else unsetenv("TARVIK_BRICKS");
  }
  ~BricksListed() {
    if (had_) setenv("TARVIK_BRICKS", saved_.c_str(), 1);
    else unsetenv("TARVIK_BRICKS");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(BluetoothAddress, ParsesIntoTheKernelsReversedByteOrder) {
  struct Case {
    const char* text;
    bool valid;
    Bytes bytes;
    const char* written;  // as BlueZ writes it
  };
  const Case cases[] = {
      {"00:16:53:AA:BB:CC", true, {0xCC, 0xBB, 0xAA, 0x53, 0x16, 0x00}, "00:16:53:AA:BB:CC"},
      {"00:16:53:aa:bb:0c", true, {0x0C, 0xBB, 0xAA, 0x53, 0x16, 0x00}, "00:16:53:AA:BB:0C"},
      {"00:16:53:AA:BB:C", false, {}, ""},     // too short
      {"00:16:53:AA:BB:CC0", false, {}, ""},   // too long
      {"", false, {}, ""},
      {"00:16:53:AA:BG:CC", false, {}, ""},    // not a hex digit
      {"00-16-53-AA-BB-CC", false, {}, ""},    // other separators
      {"0:016:53:AA:BB:CC", false, {}, ""},    // separator out of place
      {"00:16:53:AA:BB: C", false, {}, ""},
  };
  for (const Case& c : cases) {
    uint8_t bytes[6] = {};
    ASSERT_EQ(brickdrv::parse_bluetooth_address(c.text, bytes), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(Bytes(bytes, bytes + 6), c.bytes) << c.text;
    EXPECT_EQ(brickdrv::bluetooth_address_text(bytes), c.written);
  }
}

TEST(BluetoothAddress, SocketAddressHasTheKernelsLayout) {
  uint8_t bytes[6];
  ASSERT_TRUE(brickdrv::parse_bluetooth_address("00:16:53:01:02:03", bytes));
  const brickdrv::RfcommAddress address = brickdrv::make_rfcomm_address(bytes, 1);
  uint8_t raw[sizeof address];
  std::memcpy(raw, &address, sizeof address);
  EXPECT_EQ(raw[0] | (raw[1] << 8), 31);  // AF_BLUETOOTH, host order on a little-endian machine
  EXPECT_EQ(Bytes(raw + 2, raw + 8), (Bytes{0x03, 0x02, 0x01, 0x53, 0x16, 0x00}));
  EXPECT_EQ(raw[8], 1);
}

TEST(BluetoothEntries, AddressOrNameOfAPairedBrick) {
  const brickdrv::DriverContext context;
  const auto list =
      brickdrv::parse_brick_list(context, "bt:00:16:53:aa:bb:cc bt:ROBO1 bt:00:16:53:AA:BB:GG bt: bt:A:B");
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].medium, context.find_medium("bt"));
  EXPECT_EQ(list.entries[1].medium, context.find_medium("bt"));
  EXPECT_EQ(list.entries[0].path, "00:16:53:aa:bb:cc");
  EXPECT_EQ(list.entries[1].name, "ROBO1");
  EXPECT_TRUE(list.entries[1].path.empty());
  EXPECT_EQ(list.rejected, (std::vector<std::string>{"bt:00:16:53:AA:BB:GG", "bt:", "bt:A:B"}));
}

TEST(BluetoothEntries, PairedDevicesThatCountAsBricks) {
  struct Case {
    uint32_t device_class;
    bool paired;
    const char* name;
    const char* alias;
    bool brick;
  };
  const Case cases[] = {
      {0x000804, true, "NXT", "NXT", true},         // toy, robot: every brick
      {0x200804, true, "X", "X", true},             // service bits do not matter
      {0x000804, false, "NXT", "NXT", false},       // known but not paired
      {0x5A020C, true, "Phone", "Phone", false},    // a phone
      {0x000808, true, "Car", "Car", false},        // toy, but a vehicle
      {0x000000, true, "ROBO1", "ROBO1", true},     // no class, but listed by name
      {0x000000, true, "NXT", "Desk robot", true},  // listed by the alias the user gave
  };
  const std::vector<std::string> listed = {"ROBO1", "Desk robot"};
  for (const Case& c : cases) {
    brickdrv::BluezDevice device;
    device.device_class = c.device_class;
    device.paired = c.paired;
    device.name = c.name;
    device.alias = c.alias;
    EXPECT_EQ(brickdrv::counts_as_brick(device, listed), c.brick) << std::hex << c.device_class << " " << c.name;
  }
}

// Where the kernel has Bluetooth sockets these checks would reach for a radio.
class NoBluetoothHere : public ::testing::Test {
 protected:
  void SetUp() override {
    if (brickdrv::bluetooth_socket_check() != brickdrv::kBluetoothUnavailable)
      GTEST_SKIP() << "this machine has Bluetooth sockets";
  }
};

TEST_F(NoBluetoothHere, ConnectFailsAtOnceWithItsReason) {
  const auto start = std::chrono::steady_clock::now();
  int error = 0;
  EXPECT_EQ(brickdrv::open_rfcomm_transport("00:16:53:AA:BB:CC", 5000, error), nullptr);
  EXPECT_EQ(error, brickdrv::kBluetoothUnavailable);
  EXPECT_LT(seconds_since(start), 2.0) << "the connect time-out was waited out";
  EXPECT_EQ(brickdrv::open_rfcomm_transport("00:16:53:AA:BB", 5000, error), nullptr);
  EXPECT_EQ(error, brickdrv::kBadArgument);
}

TEST_F(NoBluetoothHere, SearchWithListedBluetoothBricksFindsNothingQuickly) {
  BricksListed listed("bt:00:16:53:AA:BB:CC bt:NXT");
  const auto start = std::chrono::steady_clock::now();
  brickdrv::DriverStatus status;
  testing_support::TestContext context;
  EXPECT_EQ(brickdrv::DriverDevice::create_device_search(context, 1, 1, status), nullptr);
  EXPECT_EQ(status.code, brickdrv::kNoBrickFound);
  EXPECT_LT(seconds_since(start), 5.0);
}

// Nothing attached, no Bluetooth, nothing listed: the open the console makes
// fails well within the time a user waits for "NXT Connection Failed!".
TEST(EmptySearch, OpenOverUsbAndBluetoothFails) {
  BricksListed listed(nullptr);
  testing_support::ScopedLink scoped_link;
  BrickConnection& link = scoped_link.link;
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStdout();
  const bool opened = link_open_usb_bt(link);
  const std::string out = testing::internal::GetCapturedStdout();
  const double seconds = seconds_since(start);
  if (opened) {
    link_close(link);
    GTEST_SKIP() << "a brick is attached to this machine";
  }
  EXPECT_TRUE(status_fatal(link.status));
  EXPECT_EQ(out, "");
  EXPECT_LT(seconds, 10.0);
  RecordProperty("search_seconds", std::to_string(seconds));
}
