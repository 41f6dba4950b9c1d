// The driver on whatever a brick answers: a caller's reply buffer of exactly
// the length it names is never written past, a failure returns 0 with a
// negative code, and a success stores the whole reply from the echoed opcode.
// Input: byte 0 picks the call and the reply length, byte 1 is the opcode
// sent, the rest is the reply telegram the transport hands back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver_device.h"
#include "driver/memory_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned call = data[0] >> 6;
  const uint32_t reply_length = data[0] & 0x3F;
  const uint8_t opcode = data[1];
  // The transport hands back the one reply, then nothing.
  auto script = std::make_shared<brickdrv::MemoryScript>();
  script->replies.emplace_back(data + 2, data + size);
  brickdrv::DriverDevice device(
      std::make_unique<brickdrv::MemoryTransport>(script, brickdrv::MemoryRules{.reply_timeout_ms = 0}),
      "FUZZ::NXT::0");
  brickdrv::DriverStatus status;

  switch (call) {
    case 0: {
      // Exactly reply_length bytes on the heap, so an overrun is caught.
      std::unique_ptr<uint8_t[]> reply(new uint8_t[reply_length ? reply_length : 1]);
      const uint32_t stored =
          device.send_direct_command(1, &opcode, 1, reply_length ? reply.get() : nullptr, reply_length, status);
      if (status.code < 0 && stored != 0) std::abort();
      if (status.code >= 0 && stored != reply_length) std::abort();
      if (status.code >= 0 && reply_length > 0 && reply[0] != opcode) std::abort();
      break;
    }
    case 1: {
      uint8_t versions[4] = {};
      device.get_firmware_version(versions[0], versions[1], versions[2], versions[3], status);
      break;
    }
    case 2: {
      std::unique_ptr<char[]> name(new char[16]);
      std::unique_ptr<uint8_t[]> address(new uint8_t[6]);
      std::unique_ptr<uint8_t[]> signal(new uint8_t[4]);
      uint32_t flash = 0;
      device.get_device_info(name.get(), address.get(), signal.get(), flash, status);
      if (status.code >= 0 && name[15] != '\0') std::abort();
      break;
    }
    default:
      device.set_name(std::string(data + 1, data + size).c_str(), status);
      break;
  }
  return 0;
}
