// A brick in software: it takes one telegram and answers it, as a real brick
// would, from its own state and a clock. Each subsystem keeps its state in a
// record of its own (motors, sensors, low-speed bus, flash, modules).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/local_file.h"
#include "protocol/name_field.h"
#include "sim/flash.h"
#include "sim/link_latency.h"
#include "sim/lowspeed.h"
#include "sim/mailboxes.h"
#include "sim/modules.h"
#include "sim/motors.h"
#include "sim/robot.h"
#include "sim/sensors.h"
#include "sim/sim_world.h"
#include "sim/sound_program.h"

namespace sim {

// Where the brick says what went wrong beside its telegrams (a log it
// cannot write, a kept flash it cannot read): one line, without a line end.
// Unset, nothing is said.
using SimWarn = std::function<void(const std::string& line)>;

struct SimConfig {
  std::string name = wire::kDefaultBrickName;
  uint64_t seed = 1;
  std::string log_path;  // when set, every telegram is appended there as text
  bool keep_log = false; // when set, the latest telegrams stay in SimBrick::log
  SimWorld world;        // what the sensors see
  std::optional<Arena> arena;  // when set, the motors drive a robot through it
  LinkLatency latency;   // how late the link lets replies through
  // When set, the flash is kept there between runs (see flash_state.h);
  // fresh starts it as a new brick's all the same.
  std::string state_folder;
  bool fresh = false;
  SimWarn warn;
};

// Reads the arena that config.world.arena names into config.arena (none
// named: nothing to do). On a fault returns false with the reason in error.
bool sim_load_arena(SimConfig& config, std::string& error);

// One telegram as the brick saw it: received from the host or sent back.
struct TelegramRecord {
  double t_ms = 0;
  bool received = true;
  std::vector<uint8_t> bytes;
  bool dropped = false;  // came while the link was turning around: never handled
};

// The in-memory log is for tests and benchmarks that read it back: kept
// only when asked for, and only its latest records, so a brick that serves
// for days stays the size it started at.
inline constexpr std::size_t kMaxLogRecords = 4096;  // oldest dropped beyond

struct SimBrick {
  std::string name = wire::kDefaultBrickName;
  uint8_t bt_address[6] = {0x00, 0x16, 0x53, 0x00, 0x00, 0x01};
  uint64_t seed = 1;
  SimWorld world;  // tests may change it at any time
  LinkLatency latency;  // for the links that serve this brick
  std::chrono::steady_clock::time_point start{};
  MotorBank motors;
  SensorBank sensors;
  LowSpeedBank lowspeed;
  SoundProgramState sound_program;
  MailboxState mailboxes;
  Flash flash;
  ModuleTable modules;
  std::optional<RobotWorld> robot;  // the robot the motors drive, when there is an arena
  double held_ms = -1;              // the clock while a HeldClock holds it
  double manual_ms = -1;            // a clock a test moves by hand; -1: the real one
  double awake_ms = 0;              // the last KEEPALIVE (or the switch-on), for the sleep timer
  bool switched_off = false;        // the sleep timer ran out: the brick answers nothing more
  uint64_t dropped = 0;             // telegrams the link model dropped
  bool keep_log = false;
  std::deque<TelegramRecord> log;  // only with keep_log
  std::vector<uint8_t> reply_fields;  // sim_handle's room for a reply's fields, kept to spare an allocation
  std::shared_ptr<localfile::Appender> log_file;  // open while the text log is written
  std::string log_path;
  bool log_failure_said = false;
  SimWarn warn;
  std::string flash_state_path;    // where the flash is kept; empty: not kept
  uint64_t flash_kept = 0;         // Flash::changes when it was last kept
  bool keep_failure_said = false;
  uint32_t client = 0;             // the connection whose telegram is being handled
  uint32_t last_client = 0;
};

// Sets the brick up. The text log (a regular file, a terminal or
// /dev/null; never a FIFO, a folder or a link) that cannot be opened is
// said on config.warn and log_file stays null; so is the first write to it
// that fails.
void sim_init(SimBrick& brick, const SimConfig& config);
void sim_release(SimBrick& brick);  // keeps the flash and closes the text log

// A connection to the brick. The handles a connection opens are its own:
// when it goes, they close as CLOSE would close them. Client 0 stands for
// no connection in particular; its handles stay until closed.
uint32_t sim_client_new(SimBrick& brick);
void sim_client_gone(SimBrick& brick, uint32_t client);

// Milliseconds since the brick was switched on.
double sim_now_ms(const SimBrick& brick);

// Brings the motors and the robot up to the brick's clock; a viewer calls
// it before it looks.
void sim_advance(SimBrick& brick);

// Every telegram brings the robot up to the clock first and then holds the
// clock there while it is handled, so that no handler turns the motors ahead
// of the robot. Without a robot the clock runs on as ever.
class HeldClock {
 public:
  explicit HeldClock(SimBrick& brick);
  ~HeldClock();
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;

 private:
  SimBrick& brick_;
};

// Handles one telegram (type byte first). Returns the reply telegram, or an
// empty vector when none is due (a "no reply" command, or a telegram too
// short to carry an opcode).
std::vector<uint8_t> sim_handle(SimBrick& brick, const uint8_t* telegram, std::size_t length, uint32_t client = 0);
// The same into reply (room for a whole telegram, wire::kMaxTelegram bytes),
// for a caller that keeps one buffer for every telegram: returns the reply's
// length, 0 when none is due.
std::size_t sim_handle_into(SimBrick& brick, const uint8_t* telegram, std::size_t length, uint32_t client,
                            uint8_t* reply);

// Logs a telegram the link dropped and counts it; the brick never sees it.
void sim_drop(SimBrick& brick, const uint8_t* telegram, std::size_t length);

// True once the sleep timer has switched the brick off: latency.sleep_ms
// after the last KEEPALIVE. Its links then leave (a stream hangs up, the
// USB bus loses the device).
bool sim_switched_off(SimBrick& brick);

// Battery level in millivolts: about 7900, drifting slowly with time.
uint16_t sim_battery_mv(const SimBrick& brick);

// Telegrams in the log (received and sent) since the brick started.
std::string sim_format_record(const TelegramRecord& record);

}  // namespace sim
