// The simulated brick on a series of telegrams against one brick, fresh for
// each input, so the paths behind an open handle (write, read, close), the
// low-speed registers and the camera are reached: it never reads past a
// telegram, and every reply is a reply telegram of 3 to 64 bytes that echoes
// the opcode.
// Input: a byte naming what sits on each input port's bus (two bits a port:
// nothing, an ultrasonic sensor, a camera), then telegrams, each a length
// byte and its bytes. A handle byte of 0xFF
// (the third byte) stands for the handle the brick gave last, so a series
// open, write, close can be found without guessing the brick's numbering.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/status_codes.h"
#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  sim::SimConfig config;
  constexpr sim::I2cDevice kDevices[] = {sim::I2cDevice::None, sim::I2cDevice::Ultrasonic, sim::I2cDevice::Camera,
                                         sim::I2cDevice::Ultrasonic};
  for (int port = 0; port < 4; ++port) config.world.device[port] = kDevices[(data[0] >> (2 * port)) & 3];
  sim::SimBrick brick;
  sim::sim_init(brick, config);
  uint8_t last_handle = 0;
  std::size_t at = 1;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    ++at;
    // An exact copy, so reading one byte past the telegram is caught.
    std::vector<uint8_t> telegram(data + at, data + at + length);
    at += length;
    if (telegram.size() > 2 && telegram[2] == 0xFF) telegram[2] = last_handle;
    const std::vector<uint8_t> reply = sim::sim_handle(brick, telegram.data(), telegram.size());
    if (reply.empty()) continue;
    if (reply.size() < 3 || reply.size() > wire::kMaxTelegram) std::abort();
    if (reply[0] != wire::kReply || telegram.size() < 2 || reply[1] != telegram[1]) std::abort();
    if (reply.size() > 3 && reply[2] == wire::kSuccess) last_handle = reply[3];
  }
  sim::sim_release(brick);
  return 0;
}
