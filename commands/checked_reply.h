// Sends one direct command with a reply and gives its status byte, the
// common step of every checked command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/command_failure.h"
#include "driver/driver_codes.h"
#include "link/direct_transport.h"
#include "protocol/command_body.h"

// reply (reply_length bytes, at least the opcode and the status) receives
// the reply from its echoed opcode on. Returns the status byte, or the
// driver's negative code.
inline int send_checked(BrickConnection& link, const wire::CommandBody& command, uint8_t* reply,
                        std::size_t reply_length) {
  const uint32_t stored = link_send(link, 1, command.bytes, static_cast<uint32_t>(command.length), reply,
                                    static_cast<uint32_t>(reply_length));
  if (stored == 0) return status_fatal(link.status) ? link.status.code : brickdrv::kShortReply;
  return static_cast<int>(wire::get(wire::ConstPiece{reply, wire::kOpcodeOrigin}, wire::kStatusField));
}

// Refuses a call before anything is sent; the caller's name is the place.
inline int refuse_argument(BrickConnection& link, const char* command = __builtin_FUNCTION()) {
  return report_command_failure(link, CommandFailure::kBadArgument, command);
}
