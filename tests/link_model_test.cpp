// The console against a simulated brick whose link behaves as the brick's
// Bluetooth link (TARVIK_SIM_LINK, tarvik-sim --link): with the driver's
// pacing no telegram is lost and every motor stops; without it the same run
// loses telegrams, so the model can fail. Then the sleep timer over a
// stream, and a slow-connecting serial entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "driver/driver_codes.h"
#include "driver/driver_device.h"
#include "driver/stream_transport.h"
#include "driver/telegram_exchange.h"
#include "protocol/wire_constants.h"
#include "support/test_context.h"
#include "support/pty_console.h"
#include "support/run_program.h"
#include "support/sim_process.h"

using namespace testing_support;

namespace {

// Bluetooth set-up: no instructions; OUT_A other, OUT_B left, OUT_C right.
const std::string kSetUp = "1\nn\n2\n0\n1\n0\n1\n2\n3\n";
// Both drive motors, one turn, an alarm (power out of range), then the end
// of input, which stops all three motors.
const std::string kDrive = "Forward();\n50\n100\nTurnLeft();\n0\nForward();\n101\nBackward();\n40\n50\n";

struct LinkRun {
  ProgramRun run;
  int dropped = 0;
  std::map<int, bool> running;  // port: its last output state the brick took turns the motor on
};

// gap_ms: TARVIK_BT_GAP_MS, or unset when empty (a brick whose link turns
// around is paced as a radio brick then).
LinkRun run_console(const std::string& gap_ms) {
  const std::string folder = make_temp_dir();
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", folder + "/sim.log"}, {"TARVIK_SIM_LINK", "bt"}};
  if (gap_ms.empty()) options.unset_env = {"TARVIK_BT_GAP_MS"};
  else options.env["TARVIK_BT_GAP_MS"] = gap_ms;
  options.working_dir = folder;
  LinkRun result;
  result.run = run_program(tarvik_path(), kSetUp + kDrive, options);
  std::istringstream lines(read_file(folder + "/sim.log"));
  std::filesystem::remove_all(folder);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double t_ms = 0;
    std::string direction;
    fields >> t_ms >> direction;
    std::vector<unsigned> bytes;
    unsigned byte = 0;
    while (fields >> std::hex >> byte) bytes.push_back(byte);
    if (direction == "x") ++result.dropped;
    if (direction == "<" && bytes.size() == 12 && bytes[1] == wire::kSetOutputState)
      result.running[static_cast<int>(bytes[2])] = (bytes[4] & wire::kMotorOn) != 0;
  }
  return result;
}

}  // namespace

TEST(BluetoothLinkModel, PacedDrivingLosesNoTelegramAndStopsEveryMotor) {
  for (const char* gap : {"", "45"}) {
    SCOPED_TRACE(gap);
    const LinkRun paced = run_console(gap);
    EXPECT_EQ(paced.run.exit_code, 0) << paced.run.err;
    EXPECT_EQ(paced.dropped, 0) << "telegrams lost with pacing on";
    ASSERT_EQ(paced.running.size(), 3u);
    for (const auto& [port, running] : paced.running) EXPECT_FALSE(running) << "motor " << port << " left running";
    EXPECT_NE(paced.run.out.find("Power needs between 1-100"), std::string::npos);
  }

  const LinkRun unpaced = run_console("0");
  EXPECT_EQ(unpaced.run.exit_code, 0);
  EXPECT_GT(unpaced.dropped, 0) << "the model lost nothing without pacing: it cannot show a fault";
}

// The built-in brick's sleep timer under a console that idles at its prompt:
// the console's KEEPALIVE keeps it on; with keep-alive off it switches off
// and the next command finds the connection gone.
TEST(BluetoothLinkModel, SleepTimerNeverSwitchesOffABrickUnderAnIdleConsole) {
  using namespace std::chrono_literals;
  for (const char* keep_alive_s : {"1", "0"}) {
    SCOPED_TRACE(keep_alive_s);
    PtyConsole console;
    ASSERT_TRUE(console.start(
        {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LINK", "sleep=3000"}, {"TARVIK_KEEPALIVE_S", keep_alive_s}}));
    ASSERT_TRUE(console.reach_the_prompt()) << console.out();
    console.read_during(4500ms);
    console.type("GetStatus();\n");
    const bool kept_on = std::string(keep_alive_s) == "1";
    if (kept_on) {
      ASSERT_TRUE(console.read_until("Battery Level: 7")) << console.out();
      EXPECT_EQ(console.out().find("Lost the connection"), std::string::npos) << console.out();
    } else {
      EXPECT_TRUE(console.read_until("Lost the connection to the NXT")) << console.out();
    }
    console.type("Exit();\n");
    console.read_until("Unload everything.");
    console.wait_status();
  }
}

// tarvik-sim's sleep timer: a brick that hears no KEEPALIVE switches itself
// off and hangs up; the driver sees the link gone.
TEST(BluetoothLinkModel, SleepTimerHangsUpTheStream) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--link", "sleep=300"}));
  int error = 0;
  auto link = brickdrv::open_serial_transport(sim.first_line(), error);
  ASSERT_NE(link, nullptr) << error;
  std::string name;
  ASSERT_EQ(brickdrv::probe_brick_name(*link, name), 0);
  // Asked again and again until the brick is off (a few seconds at most).
  int result = 0;
  for (int i = 0; i < 100 && result == 0; ++i) {
    ::usleep(50000);
    result = brickdrv::probe_brick_name(*link, name);
  }
  EXPECT_EQ(result, brickdrv::kLinkClosed);
  EXPECT_TRUE(link->gone());
  EXPECT_EQ(sim.stop(), 0);
}

// A bound radio device answers its first telegram only once the radio link
// is up: a serial entry whose brick takes three seconds is still found.
TEST(BluetoothLinkModel, SlowConnectingSerialEntryIsFound) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--name", "SLOW", "--link", "connect=3000"}));
  brickdrv::Settings settings;
  settings.bricks = "serial:" + sim.first_line();
  testing_support::TestContext context(settings);
  brickdrv::DriverStatus status;
  brickdrv::DriverDeviceSearch* search = brickdrv::DriverDevice::create_device_search(context, 1, 1, status);
  ASSERT_NE(search, nullptr) << status.code;
  brickdrv::DriverDevice* device = search->get_device(status);
  ASSERT_NE(device, nullptr);
  EXPECT_NE(device->resource_name().find("::SLOW::"), std::string::npos) << device->resource_name();
  brickdrv::DriverDevice::destroy_device(device);
  brickdrv::DriverDevice::destroy_device_search(search);
}
