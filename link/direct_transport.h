// The single exit of every direct command.
#pragma once

#include <cstdint>

#include "link/brick_connection.h"

// Hands one command (starting at its opcode) to the driver. The reply, when
// wanted, arrives from its echoed opcode on. Returns the driver's count; on a
// connection without a device: 0 and a failure in status, no handle touched.
uint32_t link_send(BrickConnection& link, uint16_t reply_wanted, const uint8_t* command, uint32_t command_length,
                   uint8_t* reply, uint32_t reply_length);
