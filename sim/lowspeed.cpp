#include "sim/lowspeed.h"

#include <cstring>

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

bool is_lowspeed_type(uint8_t type) { return type == wire::kLowSpeed || type == wire::kLowSpeed9V; }

// The port byte is valid and the port is set up for a low-speed device.
uint8_t check_port(const SimBrick& brick, const uint8_t* data, std::size_t n, std::size_t needed) {
  if (n < needed) return wire::kInsanePacket;
  if (data[0] > 3) return wire::kBadInputOutput;
  if (!is_lowspeed_type(brick.sensors.port[data[0]].type)) return wire::kChannelBusy;
  return wire::kSuccess;
}

// A status request or a read finds a transaction done once its time is up.
void settle(LowSpeedPort& port, double now_ms) {
  if (port.state == BusState::Pending && now_ms - port.started_ms >= kTransactionMs) port.state = BusState::Ready;
}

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
  bank.seed = seed;
}

void lowspeed_port_reset(LowSpeedPort& port) { port = LowSpeedPort{}; }

// data: port, transmit length, receive length, then the bytes for the bus:
// the device address, a register, and values written from there on.
uint8_t handle_ls_write(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  const uint8_t check = check_port(brick, data, n, 3);
  if (check != wire::kSuccess) return check;
  const std::size_t tx = data[1];
  const std::size_t rx = data[2];
  if (tx == 0 || tx > wire::kLowSpeedMaxData || rx > wire::kLowSpeedMaxData) return wire::kIllegalSize;
  if (n < 3 + tx) return wire::kInsanePacket;
  LowSpeedPort& port = brick.lowspeed.port[data[0]];
  if (port.state == BusState::Pending) return wire::kChannelBusy;

  Device device(brick, data[0]);
  const uint8_t* bus = data + 3;
  if (bus[0] != wire::kI2cDeviceAddress || device.kind == I2cDevice::None) {
    port.state = BusState::BusError;  // nobody acknowledges the address
    return wire::kSuccess;
  }
  if (tx >= 2) port.pointer = bus[1];
  for (std::size_t i = 2; i < tx; ++i) device.write(port.pointer++, bus[i]);
  port.count = static_cast<uint8_t>(rx);
  std::memset(port.data, 0, sizeof port.data);
  for (std::size_t i = 0; i < rx; ++i) port.data[i] = device.read(port.pointer++);
  port.state = rx > 0 ? BusState::Pending : BusState::Idle;
  port.started_ms = device.scene.t_ms;
  return wire::kSuccess;
}

uint8_t handle_ls_get_status(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  fields.assign(1, 0);
  const uint8_t check = check_port(brick, data, n, 1);
  if (check != wire::kSuccess) return check;
  LowSpeedPort& port = brick.lowspeed.port[data[0]];
  settle(port, sim_now_ms(brick));
  switch (port.state) {
    case BusState::Pending: return wire::kPendingTransaction;
    case BusState::BusError: return wire::kBusError;
    case BusState::Ready: fields[0] = port.count; return wire::kSuccess;
    case BusState::Idle: return wire::kSuccess;
  }
  return wire::kSuccess;
}

// Fields: the number of bytes read, then 16 bytes, padded with zeros.
uint8_t handle_ls_read(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  fields.assign(17, 0);
  const uint8_t check = check_port(brick, data, n, 1);
  if (check != wire::kSuccess) return check;
  LowSpeedPort& port = brick.lowspeed.port[data[0]];
  settle(port, sim_now_ms(brick));
  if (port.state == BusState::Pending) return wire::kPendingTransaction;
  if (port.state == BusState::BusError) return wire::kBusError;
  if (port.state == BusState::Ready) {
    fields[0] = port.count;
    std::memcpy(fields.data() + 1, port.data, port.count);
  }
  port.state = BusState::Idle;  // the bytes are fetched
  return wire::kSuccess;
}

}  // namespace sim
