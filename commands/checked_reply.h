// Sends one direct command with a reply and gives its status byte, the
// common step of every checked command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/driver_codes.h"
#include "link/direct_transport.h"

// reply (reply_length bytes, at least two) receives the reply from its echoed
// opcode on. Returns the status byte, or the driver's negative code.
inline int send_checked(BrickConnection& link, const uint8_t* command, std::size_t command_length, uint8_t* reply,
                        std::size_t reply_length) {
  const uint32_t stored = link_send(link, 1, command, static_cast<uint32_t>(command_length), reply,
                                    static_cast<uint32_t>(reply_length));
  if (stored == 0) return status_fatal(link.status) ? link.status.code : brickdrv::kShortReply;
  return reply[1];
}

// Refuses a call before anything is sent.
inline int refuse_argument(BrickConnection& link) {
  DRIVER_SET_STATUS(link.status, brickdrv::kBadArgument);
  return brickdrv::kBadArgument;
}
