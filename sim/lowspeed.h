// The low-speed (I2C) bus behind each input port and the device at address
// 0x02 on it. A write that asks bytes back starts a bus transaction that
// takes kTransactionMs; until a status request or a read finds it done, the
// brick answers "pending" and refuses another write on that port.
#pragma once

#include <cstdint>

#include "protocol/wire_constants.h"
#include "sim/camera_device.h"
#include "sim/handler.h"
#include "sim/ultrasonic_device.h"

namespace sim {

inline constexpr double kTransactionMs = 2.0;

enum class BusState : uint8_t { Idle, Pending, Ready, BusError };

struct LowSpeedPort {
  BusState state = BusState::Idle;
  double started_ms = 0;
  uint8_t count = 0;      // bytes the transaction reads back
  uint8_t data[wire::kLowSpeedMaxData] = {};  // taken from the device when the write arrived
  uint8_t pointer = 0;    // the device's register pointer
  UltrasonicDevice sonar;
  CameraDevice camera;
};

struct LowSpeedBank {
  LowSpeedPort port[4];
  uint64_t seed = 1;
};

void lowspeed_init(LowSpeedBank& bank, uint64_t seed);

// The port's bus and its device start afresh (the port was set to another type).
void lowspeed_port_reset(LowSpeedPort& port);

uint8_t handle_ls_write(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_ls_get_status(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);
uint8_t handle_ls_read(SimBrick&, const uint8_t*, std::size_t, std::vector<uint8_t>&);

}  // namespace sim
