/// \file
/// Messages to and from the program running on the brick, through its
/// mailboxes: `brick_message_write` to an inbox (0 to 9),
/// `brick_message_read` from a box (programs leave messages for the PC in 10
/// to 19).
#pragma once

#include "commands/brick_messages.h"
#include "tarvik/simulated_brick.h"
