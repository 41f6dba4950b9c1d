// Messages to and from a program running on the brick, through its mailboxes.
#pragma once

#include <string>

#include "link/brick_connection.h"

// Results as for the checked brick commands: the brick's status byte (0x40
// when the queue is empty, 0xEC when no program runs) or a negative driver
// code. A box out of range or a text above 58 bytes sends nothing and gives
// kBadArgument.

// MESSAGEWRITE of text to the brick's inbox (0 to 9).
int brick_message_write(BrickConnection& link, int inbox, const std::string& text);
// MESSAGEREAD of remote_box (0 to 19; programs leave messages for the PC in
// 10 to 19) on behalf of local_box (0 to 9); remove takes the message off the
// queue. text is written only on success.
int brick_message_read(BrickConnection& link, int remote_box, int local_box, bool remove, std::string& text);
