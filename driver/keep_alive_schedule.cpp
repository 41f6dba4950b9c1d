/*
 * Recognises a KEEPALIVE by its type and opcode, checking length and pointer before it reads the
 * body.
 */
#include "driver/keep_alive_schedule.h"

#include "protocol/wire_constants.h"

namespace brickdrv {

bool keeps_alive(uint8_t type, const uint8_t* body, std::size_t length) {
  return (type == wire::kDirectReply || type == wire::kDirectNoReply) && length >= 1 && body != nullptr &&
         body[0] == wire::kKeepAlive;
}

}  // namespace brickdrv
