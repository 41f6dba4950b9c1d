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
#include "driver/driver_device.h"
#include "support/test_context.h"
#include "support/run_program.h"
#include "support/scripted_radio.h"
#include "support/scripted_usb.h"

extern char** environ;

namespace {

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, where dbusmock lives

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

bool tool_there(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class MockBluez : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tool_there("command -v dbus-daemon") || !tool_there(std::string(kPython) + " -c 'import dbusmock'"))
      GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    dir_ = testing_support::make_temp_dir();
    const std::string socket = dir_ + "/bus";
    std::ofstream(dir_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (old) saved_address_ = old, had_address_ = true;
    address_ = "unix:path=" + socket;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);

    daemon_ = spawn({"dbus-daemon", "--config-file=" + dir_ + "/bus.conf", "--nofork", "--nopidfile"});
    ASSERT_GT(daemon_, 0);
    struct stat info {};
    for (int i = 0; i < 200 && ::stat(socket.c_str(), &info) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mock_ = spawn({kPython, "-m", "dbusmock", "--template", "bluez5"});
    ASSERT_GT(mock_, 0);
    // The socket's name appears at bind(), a moment before the daemon
    // listens on it: a refused connection is tried again.
    int started = -ECONNREFUSED;
    for (int i = 0; i < 200 && started == -ECONNREFUSED; ++i) {
      if (bus_) bus_ = sd_bus_unref(bus_);
      ASSERT_EQ(sd_bus_new(&bus_), 0);
      sd_bus_set_address(bus_, address_.c_str());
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
      ready = brickdrv::list_bluez_devices(200, devices, why) == 0;
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ready) << why;
    EXPECT_TRUE(devices.empty());
    call_mock("AddAdapter", "hci0", "host");
  }

  void TearDown() override {
    if (bus_) sd_bus_flush_close_unref(bus_);
    stop(mock_);
    stop(daemon_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    if (had_address_) setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_address_.c_str(), 1);
    else unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  void call_mock(const char* method, const char* adapter, const char* text) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", method, &error, nullptr, "ss", adapter,
                                 text),
              0)
        << method << ": " << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  // A known device; paired with the given class of device when class_of_device is not negative.
  void add_device(const char* address, const char* name, long class_of_device) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", "AddDevice", &error, nullptr, "sss",
                                 "hci0", address, name),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
    if (class_of_device < 0) return;
    EXPECT_GE(sd_bus_call_method(bus_, "org.bluez", "/", "org.bluez.Mock", "PairDevice", &error, nullptr, "ssi",
                                 "hci0", address, 0),
              0);
    sd_bus_error_free(&error);
    std::string path = std::string("/org/bluez/hci0/dev_") + address;
    for (char& c : path)
      if (c == ':') c = '_';
    EXPECT_GE(sd_bus_set_property(bus_, "org.bluez", path.c_str(), "org.bluez.Device1", "Class", &error, "u",
                                  static_cast<uint32_t>(class_of_device)),
              0)
        << (error.message ? error.message : "");
    sd_bus_error_free(&error);
  }

  std::string dir_;
  std::string address_;
  std::string saved_address_;
  bool had_address_ = false;
  pid_t daemon_ = -1;
  pid_t mock_ = -1;
  sd_bus* bus_ = nullptr;
};

}  // namespace

TEST_F(MockBluez, ListsKnownDevicesWithTheirPairingAndClass) {
  add_device("00:16:53:0A:0B:0C", "NXT", 0x000804);
  add_device("00:16:53:0D:0E:0F", "ROBO1", 0);
  add_device("5C:F3:70:11:22:33", "Phone", 0x5A020C);
  add_device("00:16:53:99:99:99", "Stranger", -1);  // in range, never paired

  std::vector<brickdrv::BluezDevice> devices;
  std::string why;
  ASSERT_EQ(brickdrv::list_bluez_devices(2000, devices, why), 0) << why;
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
    if (brickdrv::counts_as_brick(device, {"ROBO1", "Stranger"})) bricks.push_back(device.name);
  }
  std::sort(bricks.begin(), bricks.end());
  EXPECT_EQ(bricks, (std::vector<std::string>{"NXT", "ROBO1"}));
}

TEST_F(MockBluez, NoBluetoothServiceOnTheBusIsToldAndQuick) {
  stop(mock_);
  std::vector<brickdrv::BluezDevice> devices;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_LT(brickdrv::list_bluez_devices(1000, devices, why), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_NE(why.find("did not answer"), std::string::npos) << why;
  EXPECT_TRUE(devices.empty());
}

TEST(NoSystemBus, BluetoothServiceUnreachableIsAFailureWithAReason) {
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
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
  EXPECT_EQ(brickdrv::list_bluez_devices(2000, devices, why, &adapters), 0) << why;
  return adapters;
}

}  // namespace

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
  brickdrv::add_paired_bricks(search.run, found);
  brickdrv::add_paired_bricks(search.run, found);
  const std::string said = context.said();
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(radio.attempts.empty());
  EXPECT_EQ(said, "tarvik: Bluetooth is switched off: switch it on (bluetoothctl power on) to reach the paired "
                  "bricks\n");
}

// The controller pages one device at a time: three paired bricks, the first
// switched off, are dialled in the order the service lists them, each page
// after the one before has ended, and the two that are on are found.
TEST_F(MockBluez, PairedBricksAreDialledOneAfterAnother) {
  const char* addresses[] = {"00:16:53:00:00:0A", "00:16:53:00:00:0B", "00:16:53:00:00:0C"};
  for (const char* address : addresses) add_device(address, "NXT", 0x000804);
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  testing_support::ScriptedRadio radio;
  radio.brick = &brick;
  struct Page {
    std::string address;
    std::chrono::steady_clock::time_point start, end;
  };
  std::mutex lock;
  std::vector<Page> pages;
  radio.answer = [&](const std::string& address) {
    const auto start = std::chrono::steady_clock::now();
    // The switched-off brick's page takes a while to give up; a page side by
    // side with it would start inside that time.
    if (address == "00:16:53:00:00:0A") std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> hold(lock);
    pages.push_back({address, start, std::chrono::steady_clock::now()});
    return address == "00:16:53:00:00:0A" ? EHOSTDOWN : 0;
  };
  {
    testing_support::ScriptedRadioScope scope(radio);
    testing_support::TestContext context;
    testing_support::TestOpenRun search(context, 2);
    std::vector<brickdrv::FoundBrick> found;
    brickdrv::add_paired_bricks(search.run, found);
    ASSERT_EQ(found.size(), 2u) << context.said();
    EXPECT_EQ(found[0].resource_name, "BT::NXT::00:16:53:00:00:0B");
    EXPECT_EQ(found[1].resource_name, "BT::NXT::00:16:53:00:00:0C");
    EXPECT_NE(context.said().find("Bluetooth brick 00:16:53:00:00:0A: no answer"), std::string::npos)
        << context.said();
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].address, addresses[i]);
      if (i > 0) {
        EXPECT_GE(pages[i].start, pages[i - 1].end) << "page " << i << " began before the one before ended";
      }
    }
  }
  sim::sim_release(brick);
}

// A brick this process holds open is busy with it: paging it again would be
// refused (or take the link away), so the search reports it under the name
// it gave and dials only the others.
TEST_F(MockBluez, BrickHeldOpenIsNotPagedAgain) {
  add_device("00:16:53:00:00:0A", "NXT", 0x000804);
  add_device("00:16:53:00:00:0B", "NXT", 0x000804);
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});
  testing_support::ScriptedRadio radio;
  radio.brick = &brick;
  {
    testing_support::ScriptedRadioScope scope(radio);
    testing_support::TestContext context;
    context.context().note_open_place(brickdrv::paired_place_key("00:16:53:00:00:0A"), "BT::ALPHA::00:16:53:00:00:0A");
    testing_support::TestOpenRun search(context, 2);
    std::vector<brickdrv::FoundBrick> found;
    brickdrv::add_paired_bricks(search.run, found);
    std::lock_guard<std::mutex> hold(radio.lock);
    EXPECT_EQ(radio.attempts, std::vector<std::string>{"00:16:53:00:00:0B"});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(search.run.bluetooth.held_open.size(), 1u);
    EXPECT_EQ(search.run.bluetooth.held_open[0].resource_name, "BT::ALPHA::00:16:53:00:00:0A");
  }
  sim::sim_release(brick);
}

TEST_F(MockBluez, BrickFoundOnUsbIsNotOpenedOverTheRadioToo) {
  sim::SimBrick brick;
  sim::sim_init(brick, sim::SimConfig{});  // Bluetooth address 00:16:53:00:00:01
  add_device("00:16:53:00:00:01", "NXT", 0x000804);
  testing_support::ScriptedUsb usb;
  testing_support::ScriptedUsbScope usb_scope(usb);
  usb.add(1, 4, &brick);
  testing_support::ScriptedRadio radio;
  radio.brick = &brick;
  testing_support::ScriptedRadioScope radio_scope(radio);
  testing_support::TestContext context{brickdrv::Settings{}};  // nothing listed

  brickdrv::DriverStatus status;
  brickdrv::DriverDeviceSearch* search = brickdrv::DriverDevice::create_device_search(context, 1, 2, status);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->size(), 1u) << "the same brick again over the radio";
  brickdrv::DriverDevice* first = search->get_device(status);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->resource_name().rfind("USB::NXT::", 0), 0u) << first->resource_name();
  brickdrv::DriverDevice::destroy_device(first);
  brickdrv::DriverDevice::destroy_device_search(search);
  EXPECT_TRUE(radio.attempts.empty());
  sim::sim_release(brick);
}
