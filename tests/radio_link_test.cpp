// Bricks over the radio without a radio: the kernel's socket and connect
// calls are scripted (support/scripted_radio.h), so every errno a Bluetooth
// connect can end with is tried, and a simulated brick answers a connect that
// succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/brick_commands.h"
#include "driver/bluetooth_search.h"
#include "driver/brick_list.h"
#include "driver/driver_codes.h"
#include "driver/radio_failure.h"
#include "driver/rfcomm_socket.h"
#include "link/brick_connection.h"
#include "support/scripted_radio.h"
#include "support/test_context.h"

using testing_support::ScriptedRadio;
using testing_support::ScriptedRadioScope;

namespace {

constexpr const char* kAddress = "00:16:53:AA:BB:CC";

// Sets TARVIK_BRICKS for the lifetime of the object and puts the earlier state back at the end, so
// a test's list does not leak into the next test in the same process.
class ListedBricks {
 public:
  explicit ListedBricks(const char* value) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not outlive a change of the variable.
    if (const char* old = std::getenv("TARVIK_BRICKS")) saved_ = old;
    ::setenv("TARVIK_BRICKS", value, 1);
  }
  ~ListedBricks() {
    if (saved_) ::setenv("TARVIK_BRICKS", saved_->c_str(), 1);
    else ::unsetenv("TARVIK_BRICKS");
  }

 private:
  // Empty means the variable was not set before; the destructor then unsets it instead of leaving
  // an empty value behind.
  std::optional<std::string> saved_;
};

// Opens bt:ADDRESS as a search does; returns what a program would show.
std::string open_entry(int connect_timeout_ms, bool& opened) {
  testing_support::TestContext context;
  const brickdrv::ParsedBrickList list = brickdrv::parse_brick_list(context, std::string("bt:") + kAddress);
  EXPECT_EQ(list.entries.size(), 1u);
  testing_support::TestOpenRun search(context);
  // Must be set before open(), which receives search.run and takes its connect budget from there.
  search.run.bluetooth.connect_timeout_ms = connect_timeout_ms;
  std::string place;
  opened = list.entries[0].medium->open(list.entries[0], search.run, place) != nullptr;
  return context.said();
}

}  // namespace

TEST(RadioFailures, EachConnectErrnoHasItsOwnReasonAndHint) {
  struct Case {
    int error_number;
    int code;
    const char* says;
  };
  // Each text is searched for as a substring, so an entry may hold just the start of a message.
  // Several errnos share one code: EHOSTDOWN and ETIMEDOUT both give kNoBrickFound, yet
  // EHOSTUNREACH gives kBluetoothOff.
  const Case cases[] = {
      {EHOSTDOWN, brickdrv::kNoBrickFound, "the brick is switched off or out of range: switch it on"},
      {ETIMEDOUT, brickdrv::kNoBrickFound, "the brick is switched off or out of range"},
      {EBUSY, brickdrv::kBusy, "the brick is busy with another host: end that connection"},
      {ECONNREFUSED, brickdrv::kBusy, "refused the connection"},
      {EACCES, brickdrv::kPairingFailed,
       "pairing failed: pair again with PIN 1234 (bluetoothctl: remove 00:16:53:AA:BB:CC, then pair "
       "00:16:53:AA:BB:CC)"},
      {EBADE, brickdrv::kPairingFailed, "pairing failed: pair again with PIN 1234"},
      {EHOSTUNREACH, brickdrv::kBluetoothOff, "Bluetooth is switched off or blocked: switch it on"},
      {ENETDOWN, brickdrv::kBluetoothOff, "Bluetooth is switched off or blocked"},
      {EIO, brickdrv::kIoError, "Input/output error: try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    ScriptedRadio radio;
    // The lambda holds c by reference; that works because radio is made anew in each pass and ends
    // before c does.
    radio.answer = [&](const std::string&) { return c.error_number; };
    ScriptedRadioScope scope(radio);
    int error = 0;
    int failed_errno = 0;
    EXPECT_EQ(brickdrv::open_rfcomm_transport(kAddress, 200, error, &failed_errno), nullptr);
    EXPECT_EQ(error, c.code);
    // The caller gets both views of one failure: the driver code in error and the untouched errno
    // in failed_errno.
    EXPECT_EQ(failed_errno, c.error_number);

    // Starts as true so that the check below passes only if open_entry really wrote false.
    bool opened = true;
    const std::string said = open_entry(200, opened);
    EXPECT_FALSE(opened);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(said.rfind(std::string("tarvik: Bluetooth brick ") + kAddress + ": ", 0), 0u) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find("udev"), std::string::npos) << "a radio failure has no USB hint: " << said;
    // One newline means one message, even for EBUSY and ECONNREFUSED, which may be tried several
    // times.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

TEST(RadioReconnect, BusyOrRefusedIsTriedAgainAfterAPauseOtherFailuresAreNot) {
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  ScriptedRadio radio;
  radio.brick = &brick;
  int busy_left = 2;
  // The counter is compared before it drops: 2 and 1 give EBUSY, 0 gives success, hence the three
  // attempts expected below.
  radio.answer = [&](const std::string&) { return busy_left-- > 0 ? EBUSY : 0; };
  {
    ScriptedRadioScope scope(radio);
    int error = 0;
    EXPECT_NE(brickdrv::open_rfcomm_transport(kAddress, 5000, error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(radio.attempts.size(), 3u);
  }

  // Refused for ever: a few tries within the budget, then the reason.
  radio.attempts.clear();
  radio.answer = [](const std::string&) { return ECONNREFUSED; };
  {
    ScriptedRadioScope scope(radio);
    int error = 0;
    EXPECT_EQ(brickdrv::open_rfcomm_transport(kAddress, 5000, error), nullptr);
    EXPECT_EQ(error, brickdrv::kBusy);
    // The first try is not a retry, so it is counted on top of kRfcommConnectRetries.
    EXPECT_EQ(radio.attempts.size(), 1u + brickdrv::kRfcommConnectRetries);
  }

  // Switched off: no retry would help.
  radio.attempts.clear();
  radio.answer = [](const std::string&) { return EHOSTDOWN; };
  {
    ScriptedRadioScope scope(radio);
    int error = 0;
    EXPECT_EQ(brickdrv::open_rfcomm_transport(kAddress, 5000, error), nullptr);
    EXPECT_EQ(radio.attempts.size(), 1u);
  }
  sim::sim_release(brick);
}

// The console's ReConn(); closes the link and searches again at once; the
// brick refuses connects for half a second after a close.
TEST(RadioReconnect, ReconnectRightAfterACloseFindsTheBrick) {
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  ScriptedRadio radio;
  radio.brick = &brick;
  // Each reopen below follows a close at once, so its first connect falls inside this window and
  // succeeds only by trying again.
  radio.refuse_after_close_ms = 500;
  ScriptedRadioScope scope(radio);
  ListedBricks listed("bt:00:16:53:00:00:01");

  testing_support::TestContext context;
  BrickConnection link;
  link_init(link);
  link.context = &context.context();
  ASSERT_TRUE(link_open_usb_bt(link));
  EXPECT_NEAR(brick_battery_level(link), 7900, 50);
  for (int reconnect = 0; reconnect < 2; ++reconnect) {
    // There is no link_close before this call: the open itself has to let go of the old
    // connection, which starts the refusal window.
    ASSERT_TRUE(link_open_usb_bt(link)) << "reconnect " << reconnect;
    EXPECT_NEAR(brick_battery_level(link), 7900, 50);
  }
  link_close(link);
  // Two reopens should each be refused at least once; without this check the test would pass even
  // if the window never took effect.
  EXPECT_GE(radio.refusals, 2) << "the brick never refused: the case shows nothing";
  sim::sim_release(brick);
}
