/*
 * Sets up and releases a simulated brick, runs its clock and tracks its connections. sim_init must
 * come first, as it copies the config, starts the clock and initialises each subsystem. The robot,
 * the sleep timer and the battery level all take their time from sim_now_ms, so holding the clock
 * or moving it by hand affects them together.
 */
#include "sim/sim_brick.h"

#include <cmath>

#include "sim/flash_state.h"

namespace sim {

namespace {

// log_file is set only after a successful open, so a null one means that no log is written.
void open_log(SimBrick& brick, const std::string& path) {
  brick.log_file.reset();
  brick.log_path = path;
  brick.log_failure_said = false;
  if (path.empty()) return;
  auto log = std::make_shared<localfile::Appender>();
  if (log->open(path, 0644, true)) {
    brick.log_file = std::move(log);
  } else if (brick.warn) {
    brick.warn("cannot open the log " + path + ": " + log->why());
  }
}

}  // namespace

// warn is copied early because open_log reports through it. flash_init runs before
// sim_open_kept_flash, so that it cannot wipe what was kept.
void sim_init(SimBrick& brick, const SimConfig& config) {
  brick.name = config.name.substr(0, wire::kBrickNameLength);
  brick.seed = config.seed;
  brick.world = config.world;
  brick.keep_log = config.keep_log;
  brick.latency = config.latency;
  brick.warn = config.warn;
  brick.start = std::chrono::steady_clock::now();
  // A distinct address per seed, so several simulated bricks differ.
  brick.bt_address[5] = static_cast<uint8_t>(config.seed & 0xFF);
  // The low 16 bits of the seed fill the last two bytes: seed 258 gives 01 02.
  brick.bt_address[4] = static_cast<uint8_t>((config.seed >> 8) & 0xFF);
  motors_init(brick.motors);
  sensors_init(brick.sensors, config.seed);
  lowspeed_init(brick.lowspeed, config.seed);
  sound_program_init(brick.sound_program);
  mailboxes_clear(brick.mailboxes);
  flash_init(brick.flash);
  brick.flash_state_path.clear();
  if (!config.state_folder.empty()) sim_open_kept_flash(brick, config.state_folder, config.fresh);
  modules_init(brick.modules);
  brick.robot.reset();
  if (config.arena) robot_init(brick.robot.emplace(), *config.arena);
  open_log(brick, config.log_path);
}

// The reason for a failed close is read before reset lets go of the appender.
void sim_release(SimBrick& brick) {
  sim_keep_flash(brick);
  if (brick.log_file && !brick.log_file->close() && brick.warn)
    brick.warn("cannot write the log " + brick.log_path + ": " + brick.log_file->why());
  brick.log_file.reset();
}

// Numbers start at 1, which leaves 0 for no connection in particular.
uint32_t sim_client_new(SimBrick& brick) { return ++brick.last_client; }

// The flash is kept after the handles are closed, so that changes made by closing are included.
void sim_client_gone(SimBrick& brick, uint32_t client) {
  if (client == 0) return;
  flash_close_owned(brick.flash, client);
  modules_close_owned(brick.modules, client);
  sim_keep_flash(brick);
}

// Loads into a local arena first, so a failed load leaves config.arena as it was.
bool sim_load_arena(SimConfig& config, std::string& error) {
  if (config.world.arena.empty()) return true;
  Arena arena;
  if (!arena_load(config.world.arena, arena, error)) return false;
  config.arena = std::move(arena);
  return true;
}

void sim_advance(SimBrick& brick) {
  if (brick.robot) robot_advance(*brick.robot, brick.motors, sim_now_ms(brick));
}

// The robot is moved to the very time that is then held. Holds must not nest, because the end of
// an inner one releases the clock for the outer one too.
HeldClock::HeldClock(SimBrick& brick) : brick_(brick) {
  if (!brick.robot) return;
  const double now_ms = sim_now_ms(brick);
  robot_advance(*brick.robot, brick.motors, now_ms);
  brick.held_ms = now_ms;
}

HeldClock::~HeldClock() { brick_.held_ms = -1; }

// A held time goes before a manual one, and that before the real clock. Negative means unset, so 0
// is a valid time.
double sim_now_ms(const SimBrick& brick) {
  if (brick.held_ms >= 0) return brick.held_ms;
  if (brick.manual_ms >= 0) return brick.manual_ms;
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now() - brick.start).count();
}

// The state latches: a later change of awake_ms does not wake the brick. A sleep_ms of 0 turns the
// timer off.
bool sim_switched_off(SimBrick& brick) {
  if (!brick.switched_off && brick.latency.sleep_ms > 0 && sim_now_ms(brick) - brick.awake_ms > brick.latency.sleep_ms)
    brick.switched_off = true;
  return brick.switched_off;
}

// After 10 minutes this is 7900 - 13.6 - 20, cut to 7866.
uint16_t sim_battery_mv(const SimBrick& brick) {
  const double minutes = sim_now_ms(brick) / 60000.0;
  return static_cast<uint16_t>(7900.0 + 25.0 * std::sin(minutes) - 2.0 * minutes);
}

// A dropped record shows x whichever way it went. Bytes 01 9B received at 12.5 ms give "12.500 <
// 01 9B".
std::string sim_format_record(const TelegramRecord& record) {
  char head[48];
  std::snprintf(head, sizeof head, "%.3f %s", record.t_ms, record.dropped ? "x" : record.received ? "<" : ">");
  std::string line = head;
  for (uint8_t byte : record.bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", byte);
    line += hex;
  }
  return line;
}

}  // namespace sim
