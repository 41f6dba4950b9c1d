// The two-byte queries (opcode, port) that read a port's state with a reply:
// GETOUTPUTSTATE, GETINPUTVALUES, LSGETSTATUS, LSREAD.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/command_forms.h"
#include "link/direct_transport.h"

// A reply that came whole but carries an error status byte (offset 1) holds
// no values: the brick's status becomes the link's failure.
inline void check_reply_status(BrickConnection& link, const uint8_t* reply) {
  if (status_ok(link.status) && reply[1] != wire::kSuccess)
    DRIVER_SET_STATUS(link.status, brickdrv::brick_status_code(reply[1]));
}

// Sends the query; the reply goes to the caller's buffer as it is.
template <std::size_t N>
uint32_t send_port_query_into(BrickConnection& link, uint8_t opcode, int port, uint8_t (&reply)[N]) {
  const wire::CommandBody cmd = wire::port_query_command(opcode, static_cast<uint8_t>(port));
  return link_send(link, 1, cmd.bytes, static_cast<uint32_t>(cmd.length), reply, N);
}

// The same into a buffer that first gets the 0x01 fill, so a reply that never
// came reads as the known fill values.
template <std::size_t N>
uint32_t send_port_query(BrickConnection& link, uint8_t opcode, int port, uint8_t (&reply)[N]) {
  forms::fill_reply(reply);
  return send_port_query_into(link, opcode, port, reply);
}
