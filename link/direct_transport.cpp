/*
 * Sends a direct command through the open device, then passes the outcome, with whether a reply
 * was wanted, to the link's unanswered count.
 */
#include "link/direct_transport.h"

uint32_t link_send(BrickConnection& link, uint16_t reply_wanted, const uint8_t* command, uint32_t command_length,
                   uint8_t* reply, uint32_t reply_length) {
  if (!link.device) {
    DRIVER_SET_STATUS(link.status, brickdrv::kNoDevice);
    return 0;
  }
  const uint32_t count =
      link.device->send_direct_command(reply_wanted, command, command_length, reply, reply_length, link.status);
  link_note_outcome(link, reply_wanted != 0);
  return count;
}
