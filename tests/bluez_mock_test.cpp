// The paired bricks as the system's Bluetooth service tells them, against a
// mock BlueZ (python3-dbusmock's bluez5 template) on a private bus.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

#include "driver/bluez_paired.h"
#include "driver/bluetooth_search.h"
#include "driver/driver_codes.h"
#include "driver/device_search.h"
#include "driver/driver_device.h"
#include "driver/rfcomm_socket.h"
#include "support/test_context.h"
#include "support/run_program.h"
#include "support/scripted_radio.h"
#include "support/scripted_usb.h"

// Handed to posix_spawnp() below, so that a child starts with this process's environment as it
// stands at that moment, changes by setenv() included.
extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, where dbusmock lives

// Starts a program without waiting for it and returns its process id, or -1 when it could not be
// started. The caller passes the id to stop(), which also reaps the child.
pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp() wants pointers to non-const char. They point into args, which outlives the
  // call, and the list must end with a null pointer.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams go to /dev/null, so what the children print does not mix with the test's
  // own output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp() looks the program up in PATH and returns an error number instead of setting
  // errno. The id is put back to -1 on failure because the call may leave it unspecified.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a child and waits for it, so that no zombie stays behind. Setting the id to -1 makes a
// second call harmless: a test may stop the mock itself and TearDown() stops it again.
void stop(pid_t& pid) {
  // The guard matters: kill() with -1 would signal every process this user may signal, and with 0
  // the test's own process group.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// True when the command ends with status 0. It goes through the shell, which "command -v" needs,
// being a shell builtin.
bool tool_there(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test its own bus daemon and its own mock of org.bluez, reached through
// DBUS_SYSTEM_BUS_ADDRESS. SetUp() leaves one adapter, hci0, and no devices; tests add theirs with
// add_device() and then change them with hear(), set_flag() and say_disconnected(), all sent over
// bus_.
class MockBluez : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP() returns from SetUp() and the test body is not run, so a machine without these
    // tools reports a skip and not a failure.
    if (!tool_there("command -v dbus-daemon") || !tool_there(std::string(kPython) + " -c 'import dbusmock'"))
      GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    dir_ = testing_support::make_temp_dir();
    const std::string socket = dir_ + "/bus";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // daemon is started and reads the file.
    std::ofstream(dir_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    // The value is copied into a string, since the pointer getenv() gives need not survive the
    // setenv() below.
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (old) saved_address_ = old, had_address_ = true;
    address_ = "unix:path=" + socket;
    // Set before anything is started: the mock inherits the address through environ, and
    // list_bluez_devices() looks for the system bus in this process under the same variable.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);

    // With --nofork the daemon stays the direct child whose id is kept here. If it forked away,
    // stop() would signal and reap the wrong process.
    daemon_ = spawn({"dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork", "--nopidfile"});
    ASSERT_GT(daemon_, 0);
    struct stat info {};
    // Waits for the socket file for about two seconds at most (200 times 10 ms). The mock connects
    // as it starts, so it is spawned only afterwards.
    for (int i = 0; i < 200 && ::stat(socket.c_str(), &info) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mock_ = spawn({kPython, "-m", "dbusmock", "--template", "bluez5"});
    ASSERT_GT(mock_, 0);
    // The socket's name appears at bind(), a moment before the daemon
    // listens on it: a refused connection is tried again.
    int started = -ECONNREFUSED;
    // Only a refused connection leads to another try. Any other error ends the loop at once and is
    // caught by the check after it.
    for (int i = 0; i < 200 && started == -ECONNREFUSED; ++i) {
      // Each try uses a new bus object in place of the one whose start failed. sd_bus_unref()
      // returns null, which clears the member before sd_bus_new() fills it.
      if (bus_) bus_ = sd_bus_unref(bus_);
      ASSERT_EQ(sd_bus_new(&bus_), 0);
      sd_bus_set_address(bus_, address_.c_str());
      // Tells sd-bus that a message bus is at the other end, so it sends the Hello call the daemon
      // expects first. Without it the address would be treated as a direct peer.
      sd_bus_set_bus_client(bus_, 1);
      started = sd_bus_start(bus_);
      if (started == -ECONNREFUSED) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(started, 0);
    // Ready once the mock owns org.bluez.
    std::vector<brickdrv::BluezDevice> devices;
    std::string why;
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i) {  // about ten seconds at most
      // A negative result only means that the mock is not on the bus yet. The reason of the last
      // try is kept in why for the assertion after the loop.
      ready = brickdrv::list_bluez_devices(200, devices, why) == 0;
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ready) << why;
    EXPECT_TRUE(devices.empty());
    // Creates /org/bluez/hci0, the adapter whose path device_path() and add_device() count on.
    call_mock("AddAdapter", "hci0", "host");
    // The template gives every device an RSSI; BlueZ has one only for a
    // device a discovery heard of late.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // AddMethod takes an interface, a method name, the input and output signatures and a Python
    // body. The new ForgetRssi takes one string, the object path of a device, and deletes RSSI
    // from that device's properties; add_device() calls it for each device.
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.freedesktop.DBus.Mock", "AddMethod", &error, nullptr,
                                 "sssss", "org.bluez.Mock", "ForgetRssi", "s", "",
                                 "del objects[args[0]].props['org.bluez.Device1']['RSSI']"),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // Takes things down in the reverse order of SetUp(): this connection first, then the mock, then
  // the daemon it is connected to, and last the directory that holds the daemon's socket and
  // configuration.
  void TearDown() override {
    if (bus_) sd_bus_flush_close_unref(bus_);
    stop(mock_);
    stop(daemon_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    // had_address_ is kept apart from the saved text because an empty string alone could not tell
    // a variable set to nothing from one that was not set.
    if (had_address_) setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_address_.c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Calls a method of the template's own interface that takes two strings. A failure is recorded
  // with the D-Bus message and the test goes on.
  void call_mock(const char* method, const char* adapter, const char* text) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", method, &error, nullptr, "ss", adapter,
                                 text),
              0)
        << method << ": " << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // The object path under which BlueZ, and so the mock, keeps a device of hci0: 00:16:53:0A:0B:0C
  // becomes /org/bluez/hci0/dev_00_16_53_0A_0B_0C. An object path may not contain colons; the
  // fixed prefix has none, so replacing over the whole string is enough.
  static std::string device_path(const char* address) {
    std::string path = std::string("/org/bluez/hci0/dev_") + address;
    for (char& c : path)
      if (c == ':') c = '_';
    return path;
  }

  // A known device, not heard now; paired with the given class of device when
  // class_of_device is not negative.
  void add_device(const char* address, const char* name, long class_of_device) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", "AddDevice", &error, nullptr, "sss",
                                 "hci0", address, name),
              0)
        << (error.message ? error.message : "");
    // Freeing also resets the struct to its null state, which is what lets the next call use the
    // same variable.
    sd_bus_error_free(&error);
    const std::string path = device_path(address);
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", "ForgetRssi", &error, nullptr, "s",
                                 path.c_str()),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
    // Only a negative class stops here. Class 0 goes on, so a device can be paired and still have
    // no useful class, as ROBO1 is in the first test.
    if (class_of_device < 0) return;
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", "PairDevice", &error, nullptr, "ssi",
                                 "hci0", address, 0),
              0);
    sd_bus_error_free(&error);
    // Class is written after PairDevice, so the value the test gave is the one that stands,
    // whatever the pairing call put there.
    EXPECT_GE(sd_bus_set_property(bus_, "org.bluez", path.c_str(), "org.bluez.Device1", "Class", &error, "u",
                                  static_cast<uint32_t>(class_of_device)),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // A discovery hears the device now: BlueZ gives it an RSSI.
  void hear(const char* address) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The property is added and not set, because add_device() has removed it. Type n is a signed
    // 16-bit number, as an RSSI in dBm is negative.
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", device_path(address).c_str(), "org.freedesktop.DBus.Mock",
                                 "AddProperty", &error, nullptr, "ssv", "org.bluez.Device1", "RSSI", "n",
                                 static_cast<int16_t>(-60)),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // A Device1 property of type b, set as BlueZ would (PropertiesChanged follows).
  void set_flag(const char* address, const char* property, bool value) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // sd-bus reads a value of type b from the variable arguments as an int, hence the cast.
    EXPECT_GE(sd_bus_set_property(bus_, "org.bluez", device_path(address).c_str(), "org.bluez.Device1", property,
                                  &error, "b", static_cast<int>(value)),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // BlueZ's Device1.Disconnected signal with its reason.
  void say_disconnected(const char* address, const char* reason) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The mock sends the signal from the device's path. The arguments are the interface, the
    // signal's name, its signature "ss", and then an array of two variants, each given as its type
    // followed by its value: the reason and a message text.
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", device_path(address).c_str(), "org.freedesktop.DBus.Mock",
                                 "EmitSignal", &error, nullptr, "sssav", "org.bluez.Device1", "Disconnected", "ss", 2,
                                 "s", reason, "s", "disconnected"),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  std::string dir_;
  std::string address_;
  std::string saved_address_;
  bool had_address_ = false;
  // An id of -1 means not running, and stop() ignores it, so TearDown() can follow a SetUp() that
  // ended early.
  pid_t daemon_ = -1;
  pid_t mock_ = -1;
  sd_bus* bus_ = nullptr;
};

}  // namespace

// Four devices tell the rules apart: a brick known without being named, a paired one with class 0,
// a paired phone, and one that was never paired.
TEST_F(MockBluez, ListsKnownDevicesWithTheirPairingAndClass) {
  add_device("00:16:53:0A:0B:0C", "NXT", 0x000804);
  add_device("00:16:53:0D:0E:0F", "ROBO1", 0);
  add_device("5C:F3:70:11:22:33", "Phone", 0x5A020C);
  add_device("00:16:53:99:99:99", "Stranger", -1);  // in range, never paired

  std::vector<brickdrv::BluezDevice> devices;
  std::string why;
  ASSERT_EQ(brickdrv::list_bluez_devices(2000, devices, why), 0) << why;
  // The object tree also holds hci0 itself. Four entries show that only the devices are taken from
  // it.
  ASSERT_EQ(devices.size(), 4u) << "the adapter is no device";
  std::vector<std::string> bricks;
  for (const auto& device : devices) {
    if (device.address == "00:16:53:0A:0B:0C") {
      EXPECT_EQ(device.name, "NXT");
      EXPECT_EQ(device.alias, "NXT");
      EXPECT_EQ(device.device_class, 0x000804u);
      EXPECT_TRUE(device.paired);
    }
    if (device.address == "00:16:53:99:99:99") {
      EXPECT_FALSE(device.paired);
    }
    // The list holds extra names to accept. ROBO1 gets in with class 0 because it is named;
    // Stranger is named too but is not paired and must stay out; NXT counts without being in the
    // list, and Phone does not.
    if (brickdrv::counts_as_brick(device, {"ROBO1", "Stranger"})) bricks.push_back(device.name);
  }
  // Sorted, so the comparison does not depend on the order in which the service lists its devices.
  std::sort(bricks.begin(), bricks.end());
  EXPECT_EQ(bricks, (std::vector<std::string>{"NXT", "ROBO1"}));
}

TEST_F(MockBluez, NoBluetoothServiceOnTheBusIsToldAndQuick) {
  // Only the mock goes away. The daemon still runs, so the bus can be reached but nobody owns
  // org.bluez, which is a different failure from having no bus at all.
  stop(mock_);
  std::vector<brickdrv::BluezDevice> devices;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LT(brickdrv::list_bluez_devices(1000, devices, why), 0);
  // Five seconds is well above the 1000 ms allowed to the call. The bound catches a hang without
  // failing on a slow machine.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_NE(why.find("did not answer"), std::string::npos) << why;
  EXPECT_TRUE(devices.empty());
}

// Needs neither the daemon nor the mock and therefore does not use the fixture: the address names
// a socket that does not exist, so connecting itself fails.
TEST(NoSystemBus, BluetoothServiceUnreachableIsAFailureWithAReason) {
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Copied before setenv() runs, which may make the old pointer invalid.
  const std::string saved = old ? old : "";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-test-bus", 1);
  std::vector<brickdrv::BluezDevice> devices;
  std::string why;
  EXPECT_EQ(brickdrv::list_bluez_devices(1000, devices, why), brickdrv::kBluetoothUnavailable);
  EXPECT_NE(why.find("no system bus"), std::string::npos) << why;
  if (old) setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

namespace {

// The adapters' Powered property, as BlueZ gives it.
brickdrv::BluezAdapters adapters_seen() {
  std::vector<brickdrv::BluezDevice> devices;
  std::string why;
  brickdrv::BluezAdapters adapters;
  // The adapters come back through the optional last argument of the same call that lists the
  // devices. The devices are dropped here.
  EXPECT_EQ(brickdrv::list_bluez_devices(2000, devices, why, &adapters), 0) << why;
  return adapters;
}

}  // namespace

// Checks both halves: that the adapter's Powered property reaches the caller, and that a search
// with each adapter off dials nothing and says why.
TEST_F(MockBluez, SwitchedOffAdapterIsSaidAndNoBrickIsDialled) {
  add_device("00:16:53:0A:0B:0C", "NXT", 0x000804);
  EXPECT_EQ(adapters_seen().powered, 1);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ASSERT_GE(sd_bus_set_property(bus_, "org.bluez", "/org/bluez/hci0", "org.bluez.Adapter1", "Powered", &error, "b",
                                0),
            0)
      << (error.message ? error.message : "");
  sd_bus_error_free(&error);
  EXPECT_TRUE(adapters_seen().all_off());

  testing_support::ScriptedRadio radio;
  testing_support::ScriptedRadioScope scope(radio);
  testing_support::TestContext context;
  testing_support::TestOpenRun search(context, 2);
  std::vector<brickdrv::FoundBrick> found;
  // Called twice within one search on purpose: the text compared below holds the message once, so
  // a second copy would fail the test.
  brickdrv::add_paired_bricks(search.run, found);
  brickdrv::add_paired_bricks(search.run, found);
  const std::string said = context.said();
  EXPECT_TRUE(found.empty());
  // The device is paired and would otherwise be dialled. No attempt on the radio shows that the
  // search stopped before connecting.
  EXPECT_TRUE(radio.attempts.empty());
  EXPECT_EQ(said, "tarvik: Bluetooth is switched off: switch it on (bluetoothctl power on) to reach the paired "
                  "bricks\n");
}

namespace {

// A simulated brick served on every connect the scripted radio lets through.
struct BrickOnTheRadio {
  sim::SimBrick brick;  // Bluetooth address 00:16:53:00:00:01
  testing_support::ScriptedRadio radio;
  BrickOnTheRadio() {
    sim::sim_init(brick, sim::SimConfig{});
    // The radio keeps a pointer to the brick beside it, so this object must stay where it was
    // built. Tests declare it before the ScriptedRadioScope, which therefore ends first.
    radio.brick = &brick;
  }
  ~BrickOnTheRadio() { sim::sim_release(brick); }
};

}  // namespace

// The controller pages one device at a time: three paired bricks, the first
// switched off, are dialled in the order the service lists them, each page
// after the one before has ended, and the two that are on are found.
TEST_F(MockBluez, PairedBricksAreDialledOneAfterAnother) {
  const char* addresses[] = {"00:16:53:00:00:0A", "00:16:53:00:00:0B", "00:16:53:00:00:0C"};
  // The order of adding is the order the pages are expected in, since none of the three is
  // connected, heard or opened before.
  for (const char* address : addresses) add_device(address, "NXT", 0x000804);
  BrickOnTheRadio on_air;
  testing_support::ScriptedRadio& radio = on_air.radio;
  struct Page {
    std::string address;
    std::chrono::steady_clock::time_point start, end;
  };
  // Guards pages, which the answer below fills during the search and the test reads afterwards.
  std::mutex lock;
  std::vector<Page> pages;
  // The radio asks this for each connect: 0 lets it through to the simulated brick, an errno value
  // makes it fail with that error. The start is taken before any waiting.
  radio.answer = [&](const std::string& address) {
    const auto start = std::chrono::steady_clock::now();
    // The switched-off brick's page takes a while to give up; a page side by
    // side with it would start inside that time.
    if (address == "00:16:53:00:00:0A") std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> hold(lock);
    // Pages are stored as they end. Were the first two dialled side by side, the second would end
    // first and be stored ahead of the first, so the address check fails as well as the time
    // check.
    pages.push_back({address, start, std::chrono::steady_clock::now()});
    return address == "00:16:53:00:00:0A" ? EHOSTDOWN : 0;
  };
  {
    // The scope lies in an inner block, so it ends while lock and pages, which the answer holds by
    // reference, still exist.
    testing_support::ScriptedRadioScope scope(radio);
    testing_support::TestContext context;
    testing_support::TestOpenRun search(context, 2);
    std::vector<brickdrv::FoundBrick> found;
    brickdrv::add_paired_bricks(search.run, found);
    ASSERT_EQ(found.size(), 2u) << context.said();
    // Every address leads to the one simulated brick, whose own address ends in 00:01. The names
    // expected here therefore show that the dialled address is used.
    EXPECT_EQ(found[0].resource_name, "BT::NXT::00:16:53:00:00:0B");
    EXPECT_EQ(found[1].resource_name, "BT::NXT::00:16:53:00:00:0C");
    EXPECT_NE(context.said().find("Bluetooth brick 00:16:53:00:00:0A: no answer"), std::string::npos)
        << context.said();
    std::lock_guard<std::mutex> hold(lock);
    // Exactly one page for each brick: the switched-off one is not dialled a second time.
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].address, addresses[i]);
      if (i > 0) {
        EXPECT_GE(pages[i].start, pages[i - 1].end) << "page " << i << " began before the one before ended";
      }
    }
  }
}

// A brick this process holds open is busy with it: paging it again would be
// refused (or take the link away), so the search reports it under the name
// it gave and dials only the others.
TEST_F(MockBluez, BrickHeldOpenIsNotPagedAgain) {
  add_device("00:16:53:00:00:0A", "NXT", 0x000804);
  add_device("00:16:53:00:00:0B", "NXT", 0x000804);
  BrickOnTheRadio on_air;
  testing_support::ScriptedRadio& radio = on_air.radio;
  {
    testing_support::ScriptedRadioScope scope(radio);
    testing_support::TestContext context;
    // No connection is made. The note under the place key is what the search goes by, and ALPHA
    // differs from the listed name NXT, so the check below can tell which of the two is reported.
    context.context().note_open_place(brickdrv::paired_place_key("00:16:53:00:00:0A"), "BT::ALPHA::00:16:53:00:00:0A");
    testing_support::TestOpenRun search(context, 2);
    std::vector<brickdrv::FoundBrick> found;
    brickdrv::add_paired_bricks(search.run, found);
    std::lock_guard<std::mutex> hold(radio.lock);
    EXPECT_EQ(radio.attempts, std::vector<std::string>{"00:16:53:00:00:0B"});
    ASSERT_EQ(found.size(), 1u);
    // A brick held open is kept apart from the found ones: found has only the brick that was
    // dialled, held_open the other.
    ASSERT_EQ(search.run.bluetooth.held_open.size(), 1u);
    EXPECT_EQ(search.run.bluetooth.held_open[0].resource_name, "BT::ALPHA::00:16:53:00:00:0A");
  }
}

TEST_F(MockBluez, BrickFoundOnUsbIsNotOpenedOverTheRadioToo) {
  BrickOnTheRadio on_air;
  testing_support::ScriptedRadio& radio = on_air.radio;
  // The same address as the simulated brick's own, so the paired device and the brick on USB are
  // one and the same.
  add_device("00:16:53:00:00:01", "NXT", 0x000804);
  testing_support::ScriptedUsb usb;
  testing_support::ScriptedUsbScope usb_scope(usb);
  usb.add(1, 4, &on_air.brick);
  testing_support::ScriptedRadioScope radio_scope(radio);
  testing_support::TestContext context{brickdrv::Settings{}};  // nothing listed

  brickdrv::DriverStatus status;
  brickdrv::DriverDeviceSearch* search = brickdrv::DriverDevice::create_device_search(context, 1, 2, status);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->size(), 1u) << "the same brick again over the radio";
  brickdrv::DriverDevice* first = search->get_device(status);
  ASSERT_NE(first, nullptr);
  // rfind() with position 0 matches only at the start, so this tests the prefix and leaves the
  // rest of the name open.
  EXPECT_EQ(first->resource_name().rfind("USB::NXT::", 0), 0u) << first->resource_name();
  // The device from get_device() is destroyed on its own, apart from the search that produced it.
  brickdrv::DriverDevice::destroy_device(first);
  brickdrv::DriverDevice::destroy_device_search(search);
  // The brick was recognised by its address without being dialled, not dropped after a connection.
  EXPECT_TRUE(radio.attempts.empty());
}

// BlueZ keeps no last-seen time. The devices it sees now come first
// (connected, or heard by a discovery), then those this program opened, the
// last opened first, then the rest; within each, the last opened first, then
// BlueZ's order. The order of the pages shows it.
TEST_F(MockBluez, PairedBricksArePagedSeenNowFirstThenLastOpenedFirst) {
  // The devices are added in the order of their addresses, which differs from the order expected
  // at the end, so BlueZ's order alone cannot pass.
  constexpr const char* kNeverSeen = "00:16:53:00:00:0A";
  constexpr const char* kOpenedFirst = "00:16:53:00:00:0B";
  constexpr const char* kConnected = "00:16:53:00:00:0C";
  constexpr const char* kOpenedLast = "00:16:53:00:00:0D";
  constexpr const char* kHeardAndOpened = "00:16:53:00:00:0E";
  for (const char* address : {kNeverSeen, kOpenedFirst, kConnected, kOpenedLast, kHeardAndOpened})
    add_device(address, "NXT", 0x000804);
  set_flag(kConnected, "Connected", true);
  hear(kHeardAndOpened);
  BrickOnTheRadio on_air;
  testing_support::ScriptedRadio& radio = on_air.radio;
  {
    testing_support::ScriptedRadioScope scope(radio);
    testing_support::TestContext context;
    // Opens three bricks one after another to give the context a history: kOpenedLast is the
    // latest, then kOpenedFirst, then kHeardAndOpened. The results are not kept, as a brick still
    // held open would not be paged below.
    for (const char* address : {kHeardAndOpened, kOpenedFirst, kOpenedLast}) {
      brickdrv::BrickCandidate earlier;
      earlier.kind = brickdrv::BrickCandidate::Kind::paired;
      earlier.medium = "BT";
      earlier.bluetooth_address = address;
      earlier.place_key = brickdrv::paired_place_key(address);
      brickdrv::SearchReport report;
      int code = 0;
      ASSERT_NE(brickdrv::open_candidate(context, earlier, nullptr, report, code), nullptr) << address;
    }
    {
      std::lock_guard<std::mutex> hold(radio.lock);
      // Forgets the connects made by those openings, so that attempts holds only the pages of the
      // search.
      radio.attempts.clear();
    }
    testing_support::TestOpenRun search(context, 2);
    std::vector<brickdrv::FoundBrick> found;
    brickdrv::add_paired_bricks(search.run, found);
    EXPECT_EQ(found.size(), 5u) << context.said();
    std::lock_guard<std::mutex> hold(radio.lock);
    // kHeardAndOpened was opened longest ago yet leads, because it is heard now. kConnected
    // follows as seen now but never opened. Then come the two opened ones, latest first, and
    // kNeverSeen, which has neither.
    EXPECT_EQ(radio.attempts,
              (std::vector<std::string>{kHeardAndOpened, kConnected, kOpenedLast, kOpenedFirst, kNeverSeen}));
  }
}

// A brick open here over USB gave its Bluetooth address when it was asked its
// name: the Bluetooth search neither pages it nor lists it a second time,
// and reports it as open, under the name it has here.
TEST_F(MockBluez, BrickOpenOverUsbIsNeitherPagedNorClaimedOverTheRadio) {
  BrickOnTheRadio on_air;
  testing_support::ScriptedRadio& radio = on_air.radio;
  add_device("00:16:53:00:00:01", "NXT", 0x000804);
  add_device("00:16:53:00:00:0B", "NXT", 0x000804);
  testing_support::ScriptedUsb usb;
  testing_support::ScriptedUsbScope usb_scope(usb);
  // Bus 1 and device 4 show up in the resource name as 001.004.
  usb.add(1, 4, &on_air.brick);
  testing_support::ScriptedRadioScope radio_scope(radio);
  testing_support::TestContext context{brickdrv::Settings{}};

  brickdrv::SearchRequest usb_only;
  // Without Bluetooth in the request, the brick can only be opened over USB.
  usb_only.bluetooth = false;
  brickdrv::SearchReport report;
  int code = 0;
  // The pointer is held to the end of the test. Letting go of it earlier would close the brick and
  // take away what the later searches are checked against.
  const std::unique_ptr<brickdrv::DriverDevice> open = brickdrv::open_first_brick(context, usb_only, report, code);
  ASSERT_NE(open, nullptr) << code;
  ASSERT_EQ(open->resource_name(), "USB::NXT::001.004");

  // The whole search: the USB brick once, the other paired brick paged.
  brickdrv::SearchRequest everything;
  everything.bluetooth_seconds = 2;
  std::vector<std::string> names;
  for (const brickdrv::BrickCandidate& found : brickdrv::find_bricks(context, everything, report))
    names.push_back(found.resource_name);
  // The open brick is still listed, once and under its USB name. Its paired entry adds no second
  // line.
  EXPECT_EQ(names, (std::vector<std::string>{"USB::NXT::001.004", "BT::NXT::00:16:53:00:00:0B"}));
  {
    std::lock_guard<std::mutex> hold(radio.lock);
    EXPECT_EQ(radio.attempts, std::vector<std::string>{"00:16:53:00:00:0B"});
    radio.attempts.clear();
  }

  // The Bluetooth part alone: held, not paged.
  {
    testing_support::TestOpenRun search(context, 2);
    std::vector<brickdrv::FoundBrick> found;
    brickdrv::add_paired_bricks(search.run, found);
    ASSERT_EQ(search.run.bluetooth.held_open.size(), 1u);
    // The address comes from the brick itself and the name from the USB connection, which ties the
    // paired entry to the device open here.
    EXPECT_EQ(search.run.bluetooth.held_open[0].address, "00:16:53:00:00:01");
    EXPECT_EQ(search.run.bluetooth.held_open[0].resource_name, "USB::NXT::001.004");
    std::lock_guard<std::mutex> hold(radio.lock);
    EXPECT_EQ(radio.attempts, std::vector<std::string>{"00:16:53:00:00:0B"});
    radio.attempts.clear();
  }

  // Listed by its address: not paged either, and the report says why.
  context.context().set_settings(testing_support::brick_list_settings("bt:00:16:53:00:00:01"));
  brickdrv::SearchReport listed_report;
  // Listing the brick adds no third entry: the two found are those of the search before.
  EXPECT_EQ(brickdrv::find_bricks(context, everything, listed_report).size(), 2u);
  ASSERT_EQ(listed_report.notes.size(), 1u);
  EXPECT_EQ(listed_report.notes[0].reason, "open here already, as USB::NXT::001.004");
  std::lock_guard<std::mutex> hold(radio.lock);
  EXPECT_EQ(radio.attempts, std::vector<std::string>{"00:16:53:00:00:0B"}) << "only the paired brick not open here";
}

// The kernel refuses (ECONNREFUSED) both a connect whose authentication
// failed and a brick still closing its last connection. What BlueZ says of
// the device meanwhile tells them apart: a lost pairing is named at once,
// with the whole hint, and not dialled again (each try would ask for the PIN
// again); a brick that is closing is tried again and found.
TEST_F(MockBluez, RefusalAfterAFailedAuthenticationIsAPairingProblem) {
  // The text that follows the address in the message. ADDRESS stands for the brick's address and
  // is filled in for each case before comparing.
  constexpr const char* kPairingLine =
      ": pairing failed: pair again on both sides: delete this machine from the brick's contacts (Bluetooth, "
      "Contacts), bluetoothctl: remove ADDRESS, then pair ADDRESS, with PIN 1234 on the brick and on this machine\n";
  constexpr const char* kRefusedLine =
      ": the brick refused the connection: another host holds it, or it is still closing the last one: wait a few "
      "seconds and try again\n";
  // What the mock says on the bus while the connect is being refused.
  enum class BlueZSays { authentication, pairing_dropped, another_device_failed, other_reason, nothing };
  struct Case {
    const char* name;
    const char* address;
    BlueZSays says;
    int refusals;  // then the brick accepts; -1: refused every time
    std::size_t attempts;
    const char* line;  // what the user reads; null: the brick is reached
  };
  // The attempts show the rule. A pairing problem ends after the first dial; a refusal with no
  // such cause is tried again kRfcommConnectRetries times; the closing brick refuses twice and
  // accepts the third dial, so 3.
  const Case cases[] = {
      {"disconnected for authentication", "00:16:53:00:00:0A", BlueZSays::authentication, -1, 1, kPairingLine},
      {"BlueZ drops the pairing", "00:16:53:00:00:0B", BlueZSays::pairing_dropped, -1, 1, kPairingLine},
      {"another device failed", "00:16:53:00:00:0C", BlueZSays::another_device_failed, -1,
       1 + brickdrv::kRfcommConnectRetries, kRefusedLine},
      {"disconnected by the brick", "00:16:53:00:00:0D", BlueZSays::other_reason, -1,
       1 + brickdrv::kRfcommConnectRetries, kRefusedLine},
      {"still closing", "00:16:53:00:00:0E", BlueZSays::nothing, 2, 3, nullptr},
  };
  // A paired device that is not dialled. When its authentication fails, the refusal of the dialled
  // brick must not be blamed on a lost pairing.
  constexpr const char* kBystander = "00:16:53:00:00:0F";
  add_device(kBystander, "NXT", 0x000804);
  // One bus and one mock serve the whole table. Each case has an address of its own, so the
  // dropped pairing of one does not reach the next.
  for (const Case& c : cases) add_device(c.address, "NXT", 0x000804);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrickOnTheRadio on_air;
    testing_support::ScriptedRadio& radio = on_air.radio;
    int refused = 0;
    radio.answer = [&](const std::string&) {
      // With refusals 2 the first two dials raise the count to 2 and the third returns 0. With -1
      // the test never holds and every dial is refused.
      if (c.refusals >= 0 && refused == c.refusals) return 0;
      ++refused;
      // The calls to the mock return before the refusal does, so BlueZ has spoken by the time the
      // connect fails, and the code under test can connect the two.
      switch (c.says) {
        case BlueZSays::authentication: say_disconnected(c.address, "org.bluez.Reason.Authentication"); break;
        case BlueZSays::pairing_dropped: set_flag(c.address, "Paired", false); break;
        case BlueZSays::another_device_failed: say_disconnected(kBystander, "org.bluez.Reason.Authentication"); break;
        case BlueZSays::other_reason: say_disconnected(c.address, "org.bluez.Reason.Remote"); break;
        case BlueZSays::nothing: break;
      }
      return ECONNREFUSED;
    };
    testing_support::ScriptedRadioScope scope(radio);
    testing_support::TestContext context;
    testing_support::TestOpenRun search(context, 2);
    const bool reached = brickdrv::connect_paired_brick(search.run, c.address) != nullptr;
    EXPECT_EQ(reached, c.line == nullptr);
    std::string line;
    if (c.line) {
      line = std::string("tarvik: Bluetooth brick ") + c.address + c.line;
      // The pairing text has two places to fill. The search starts over after each replacement and
      // ends, since an address does not contain the word; 7 is the length of ADDRESS.
      for (std::size_t at; (at = line.find("ADDRESS")) != std::string::npos;) line.replace(at, 7, c.address);
    }
    // Compares the whole output, so a message for each retry would fail. For the brick that is
    // reached in the end, nothing may be said at all.
    EXPECT_EQ(context.said(), line);
    std::lock_guard<std::mutex> hold(radio.lock);
    EXPECT_EQ(radio.attempts.size(), c.attempts);
  }
}
