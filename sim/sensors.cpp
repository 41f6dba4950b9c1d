/*
 * Answers the telegrams that set up and query the input ports. Setting a port only stores its type
 * and mode; a reading is worked out afresh at each query, from the type to a raw value and from
 * the mode to a scaled one, so a change in the world shows at the next query. Handlers check the
 * length before they look at the port, and the port before they touch any state, and return a
 * status byte.
 */
#include "sim/sensors.h"

#include "protocol/direct_layouts.h"
#include "sim/reply_fields.h"
#include "sim/robot_sensors.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

constexpr uint16_t kFullScale = 1023;
constexpr uint16_t kOpenInput = 1023;      // nothing the brick can measure
constexpr uint16_t kTouchPressedRaw = 183;
constexpr uint16_t kBooleanThreshold = 460;  // below 45 % of full scale reads true
constexpr uint8_t kModeMask = 0xE0;          // the low five bits are the slope

// The A/D value that percent mode turns back into exactly this percent.
uint16_t raw_for_percent(int percent) {
  // Rounds the share up because scaled_value rounds down. For 45 this gives 1023 - 461 = 562, and
  // 461 * 100 / 1023 is 45 again; rounding down to 460 would come back as 44. percent must lie in
  // 0 to 100, since a larger one would wrap in the unsigned result.
  return static_cast<uint16_t>(kFullScale - (percent * kFullScale + 99) / 100);
}

// The scene only points into the brick and lives for this call. Types without an analogue reading
// here, the low-speed ones among them, give the open input value.
uint16_t raw_reading(const SimBrick& brick, uint8_t type) {
  const SensorScene scene{brick.world, brick.robot ? &*brick.robot : nullptr, &brick.motors, brick.seed,
                          sim_now_ms(brick)};
  switch (type) {
    case wire::kSwitch: return sensed_touch(scene) ? kTouchPressedRaw : kFullScale;
    case wire::kLightActive:
    case wire::kReflection: return raw_for_percent(sensed_light(scene, true));
    case wire::kLightInactive: return raw_for_percent(sensed_light(scene, false));
    case wire::kSoundDb:
    case wire::kSoundDba: return raw_for_percent(sensed_sound(scene));
    default: return kOpenInput;
  }
}

// A lower voltage means a higher value: a pressed touch sensor at 183 reads 1 in boolean mode and
// 84000 / 1023 = 82 in percent mode.
int16_t scaled_value(uint16_t normalized, uint8_t mode) {
  switch (mode & kModeMask) {
    case wire::kRawMode: return static_cast<int16_t>(normalized);
    case wire::kBooleanMode: return normalized < kBooleanThreshold ? 1 : 0;
    case wire::kPercentFullScaleMode: return static_cast<int16_t>((kFullScale - normalized) * 100 / kFullScale);
    default: return 0;  // counters, temperatures and angles are not modelled
  }
}

// Both low-speed types count as one kind, so changing between them does not reset the device.
bool is_lowspeed_type(uint8_t type) { return type == wire::kLowSpeed || type == wire::kLowSpeed9V; }

// The port byte of SETINPUTMODE and of the port queries, when it names one of the four ports.
static_assert(wire::set_input_mode::kPort.at == wire::port_query::kPort.at);
// Reads the telegram without a length check, so callers test carries first. True means port can
// index the arrays of four; port is written even when the result is false.
bool input_port(const uint8_t* data, uint8_t& port) {
  port = static_cast<uint8_t>(wire::get(command_data(data), wire::port_query::kPort));
  return port <= 3;
}

}  // namespace

void sensors_init(SensorBank& bank, uint64_t seed) {
  bank = SensorBank{};
  bank.seed = seed;
}

// port must be 0 to 3, as it is not checked here. valid tells only that a type has been set.
InputReading sensor_reading(const SimBrick& brick, int port) {
  const InputPort& p = brick.sensors.port[port];
  InputReading reading;
  reading.valid = p.type != wire::kNoSensor;
  reading.type = p.type;
  reading.mode = p.mode;
  reading.raw = raw_reading(brick, p.type);
  reading.normalized = reading.raw;  // no calibration
  reading.scaled = scaled_value(reading.normalized, p.mode);
  reading.calibrated = static_cast<int16_t>(reading.normalized);
  return reading;
}

uint8_t handle_set_input_mode(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  uint8_t port = 0;
  if (!carries(n, wire::set_input_mode::kLength)) return wire::kInsanePacket;
  if (!input_port(data, port)) return wire::kBadInputOutput;
  const wire::ConstPiece cmd = command_data(data);
  const auto type = static_cast<uint8_t>(wire::get(cmd, wire::set_input_mode::kType));
  InputPort& p = brick.sensors.port[port];
  // A port that stops or starts being a low-speed port powers its device anew.
  if (is_lowspeed_type(p.type) != is_lowspeed_type(type)) lowspeed_port_reset(brick.lowspeed.port[port]);
  // The old type is overwritten only now, because the low-speed comparison above needs it.
  p.type = type;
  p.mode = static_cast<uint8_t>(wire::get(cmd, wire::set_input_mode::kMode));
  return wire::kSuccess;
}

uint8_t handle_get_input_values(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  uint8_t port = 0;
  if (!carries(n, wire::port_query::kLength)) return wire::kInsanePacket;
  if (!input_port(data, port)) return wire::kBadInputOutput;
  const InputReading r = sensor_reading(brick, port);
  wire::put_input_values(reply_fields(fields, wire::get_input_values::kReplyLength),
                         {port, r.valid, false /* not calibrated */, r.type, r.mode, r.raw, r.normalized,
                          static_cast<uint16_t>(r.scaled), r.calibrated});
  return wire::kSuccess;
}

// Only checks the telegram: scaled values are computed at each query, so no stored count has to be
// cleared.
uint8_t handle_reset_input_scaled_value(SimBrick&, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  uint8_t port = 0;
  if (!carries(n, wire::port_query::kLength)) return wire::kInsanePacket;
  return input_port(data, port) ? wire::kSuccess : wire::kBadInputOutput;
}

}  // namespace sim
