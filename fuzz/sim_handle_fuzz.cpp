// The simulated brick on arbitrary telegrams: it never reads past the
// telegram, and every reply it gives is a reply telegram of 3 to 64 bytes
// that echoes the opcode. One brick lives across inputs, as in a session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static sim::SimBrick* brick = [] {
    auto* made = new sim::SimBrick;
    sim::sim_init(*made, {});
    return made;
  }();
  // An exact copy, so reading one byte past the telegram is caught.
  std::vector<uint8_t> telegram(data, data + size);
  const std::vector<uint8_t> reply = sim::sim_handle(*brick, telegram.data(), telegram.size());
  if (!reply.empty()) {
    if (reply.size() < 3 || reply.size() > wire::kMaxTelegram) std::abort();
    if (reply[0] != wire::kReply || reply[1] != telegram[1]) std::abort();
  }
  brick->log.clear();
  return 0;
}
