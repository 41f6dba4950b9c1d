/*
 * Simulates the four low-speed ports: a write runs a whole bus transaction against the simulated
 * device on the port, and status and read requests then report on it and fetch its bytes. What
 * passes between the handlers lives in the port's LowSpeedPort: its state, register pointer,
 * fetched bytes and start time. A write that asks for bytes leaves the port Pending, the first
 * status or read after kTransactionMs turns it Ready, and a read that delivers the bytes makes it
 * Idle again.
 */
#include "sim/lowspeed.h"

#include <cstring>

#include "protocol/direct_layouts.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

bool is_lowspeed_type(uint8_t type) { return type == wire::kLowSpeed || type == wire::kLowSpeed9V; }

// port_of serves the write command as well as the two queries, so the port byte has to sit at the
// same place in both layouts.
static_assert(wire::ls_write::kPort.at == wire::port_query::kPort.at);
uint8_t port_of(const uint8_t* data) { return static_cast<uint8_t>(wire::get(command_data(data), wire::port_query::kPort)); }

// The telegram is long enough, the port byte is valid and the port is set up
// for a low-speed device.
uint8_t check_port(const SimBrick& brick, const uint8_t* data, std::size_t n, std::size_t telegram_length) {
  // The order matters: the length is checked before port_of reads the port byte, and the port
  // before it indexes brick.sensors.port.
  if (!carries(n, telegram_length)) return wire::kInsanePacket;
  if (port_of(data) > 3) return wire::kBadInputOutput;
  if (!is_lowspeed_type(brick.sensors.port[port_of(data)].type)) return wire::kChannelBusy;
  return wire::kSuccess;
}

// A status request or a read finds a transaction done once its time is up.
void settle(LowSpeedPort& port, double now_ms) {
  // No timer runs; the state changes when somebody asks.
  if (port.state == BusState::Pending && now_ms - port.started_ms >= kTransactionMs) port.state = BusState::Ready;
}

// One transaction's view of the device on a port. The time and the camera's objects are fixed at
// construction, so all bytes read in a transaction show the same instant. Register state that must
// outlast it lives in the port, held by reference.
struct Device {
  LowSpeedPort& port;
  I2cDevice kind;
  SonarScene scene;
  CameraObject view[kMaxCameraObjects];
  int view_count = 0;

  Device(SimBrick& b, int i)
      : port(b.lowspeed.port[i]), kind(b.world.device[i]),
        scene{&b.world, b.seed, sim_now_ms(b), b.robot ? &*b.robot : nullptr} {
    if (kind == I2cDevice::Camera) view_count = world_camera_view(b.world, b.seed, scene.t_ms, view);
  }

  void write(uint8_t reg, uint8_t value) {
    if (kind == I2cDevice::Ultrasonic) ultrasonic_write(port.sonar, scene, reg, value);
    if (kind == I2cDevice::Camera) camera_write(port.camera, reg, value);
  }

  uint8_t read(uint8_t reg) const {
    if (kind == I2cDevice::Ultrasonic) return ultrasonic_read(port.sonar, scene, reg);
    if (kind == I2cDevice::Camera) return camera_read(port.camera, view, view_count, reg);
    return 0;
  }
};

}  // namespace

void lowspeed_init(LowSpeedBank& bank, uint64_t seed) {
  bank = LowSpeedBank{};
  // Set after the clearing, which would wipe it.
  bank.seed = seed;
}

void lowspeed_port_reset(LowSpeedPort& port) { port = LowSpeedPort{}; }

// The bytes for the bus: the device address, a register, and values written
// from there on.
uint8_t handle_ls_write(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  const uint8_t check = check_port(brick, data, n, wire::ls_write::kHeaderLength);
  if (check != wire::kSuccess) return check;
  const wire::ConstPiece cmd = command_data(data);
  const std::size_t tx = wire::get(cmd, wire::ls_write::kTxLength);
  const std::size_t rx = wire::get(cmd, wire::ls_write::kRxLength);
  // At least the address byte must be sent. The limit on rx also bounds port.count, and with it
  // the copy handle_ls_read makes.
  if (tx == 0 || tx > wire::kLowSpeedMaxData || rx > wire::kLowSpeedMaxData) return wire::kIllegalSize;
  if (!carries(n, wire::ls_write::kHeaderLength + tx)) return wire::kInsanePacket;
  LowSpeedPort& port = brick.lowspeed.port[port_of(data)];
  if (port.state == BusState::Pending) return wire::kChannelBusy;

  Device device(brick, port_of(data));
  if (wire::get(cmd, wire::ls_write::kBusAddress) != wire::kI2cDeviceAddress || device.kind == I2cDevice::None) {
    // The write itself still succeeds; the error shows in the status and read requests that
    // follow, and neither clears it.
    port.state = BusState::BusError;  // nobody acknowledges the address
    return wire::kSuccess;
  }
  // With the address alone, the pointer stays where the last transaction left it, so a read
  // carries on from there.
  if (tx >= wire::ls_write::kRegisterSelectLength)
    port.pointer = static_cast<uint8_t>(wire::get(cmd, wire::ls_write::kBusRegister));
  const uint8_t* values = cmd.at(wire::ls_write::kBusValues);
  // Values go to successive registers: two values sent to register r land in r and r + 1, and a
  // read in the same telegram begins at r + 2.
  for (std::size_t i = wire::ls_write::kRegisterSelectLength; i < tx; ++i)
    device.write(port.pointer++, values[i - wire::ls_write::kRegisterSelectLength]);
  port.count = static_cast<uint8_t>(rx);
  std::memset(port.data, 0, sizeof port.data);
  // The bytes are fetched now and merely held back until the time is up, so a later read returns
  // what the device showed at the write.
  for (std::size_t i = 0; i < rx; ++i) port.data[i] = device.read(port.pointer++);
  // With nothing to read there is nothing to wait for, and the port can take the next write at
  // once.
  port.state = rx > 0 ? BusState::Pending : BusState::Idle;
  port.started_ms = device.scene.t_ms;
  return wire::kSuccess;
}

uint8_t handle_ls_get_status(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  const wire::Piece reply = reply_fields(fields, wire::ls_get_status::kReplyLength);
  const uint8_t check = check_port(brick, data, n, wire::port_query::kLength);
  if (check != wire::kSuccess) return check;
  LowSpeedPort& port = brick.lowspeed.port[port_of(data)];
  settle(port, sim_now_ms(brick));
  // Asking does not use up the bytes: a Ready port reports the same count until they are read.
  switch (port.state) {
    case BusState::Pending: return wire::kPendingTransaction;
    case BusState::BusError: return wire::kBusError;
    case BusState::Ready: wire::put(reply, wire::ls_get_status::kBytesReady, port.count); return wire::kSuccess;
    case BusState::Idle: return wire::kSuccess;
  }
  return wire::kSuccess;
}

// The data is padded with zeros to its 16 bytes.
uint8_t handle_ls_read(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  const wire::Piece reply = reply_fields(fields, wire::ls_read::kReplyLength);
  const uint8_t check = check_port(brick, data, n, wire::port_query::kLength);
  if (check != wire::kSuccess) return check;
  LowSpeedPort& port = brick.lowspeed.port[port_of(data)];
  settle(port, sim_now_ms(brick));
  // Both early returns leave the state alone, so a read that comes too soon loses nothing and can
  // be repeated.
  if (port.state == BusState::Pending) return wire::kPendingTransaction;
  if (port.state == BusState::BusError) return wire::kBusError;
  if (port.state == BusState::Ready) {
    wire::put(reply, wire::ls_read::kBytesRead, port.count);
    std::memcpy(reply.at(wire::ls_read::kData), port.data, port.count);
  }
  // A second read finds the port Idle and succeeds without putting a count or data in the reply.
  port.state = BusState::Idle;  // the bytes are fetched
  return wire::kSuccess;
}

}  // namespace sim
