// Telegrams passed on whole, for a program that shares the brick with its
// own clients.
#include <tarvik/brick.h>

#include "driver/driver_device.h"
#include "protocol/wire_constants.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

Result<std::vector<std::uint8_t>> Brick::pass_telegram(std::span<const std::uint8_t> telegram) {
  const auto size = static_cast<long long>(telegram.size());
  if (!detail::in_range(size, 2, static_cast<long long>(wire::kMaxTelegram)))
    return detail::out_of_range("telegram", 2, static_cast<long long>(wire::kMaxTelegram), "bytes", size);
  // Byte 0 exists, as the size check above asks for two. The top bit is masked off, so 0x00, 0x01,
  // 0x80 and 0x81 pass, while 0x02 is refused.
  if ((telegram[0] & 0x7F) > 0x01) return detail::bad_argument("telegram", "not a direct or system command");
  TARVIK_BRICK_CALL(state_, call);
  BrickConnection& link = call.link();
  brickdrv::ReplyTelegram reply;
  const int result = link.device->pass_telegram(telegram.data(), telegram.size(), reply, link.status);
  if (result != 0) return detail::error_of_code(result, &link);
  // Copied out of the local reply; a length of 0 gives an empty vector. A status byte within the
  // reply is left for the caller to read.
  return std::vector<std::uint8_t>(reply.bytes, reply.bytes + reply.length);
}

}  // namespace tarvik::inline v0
