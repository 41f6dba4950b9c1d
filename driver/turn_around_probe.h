// The probe of a stream that is paced only once its brick is seen to turn
// the link around (TCP or a pseudo-terminal with TARVIK_BT_GAP_MS unset; a
// simulator with a Bluetooth-like link, or a relay to a real brick).
#pragma once

#include <string>

#include "driver/paced_transport.h"

namespace brickdrv {

// Asks for the brick's name as probe_brick_name does, then finds out whether
// the link turns around:
// - a first probe that gets no answer within a turn-around window or two
//   may have landed in the window of a program that ran just before: it is
//   sent once more, when that window has passed;
// - a second question sent right after the answer goes unanswered on a
//   link that turns around: the link is paced by kDefaultTurnAroundMs from
//   then on.
// Returns 0 or the negative DriverCode of the failed probe.
// Telegrams are traced to context when it is given.
int probe_learning_turn_around(PacedTransport& link, std::string& name, std::string* bluetooth_address,
                               const DriverContext* context = nullptr);

// The probe of a fresh link: probe_learning_turn_around on a link that
// learns, else probe_brick_name.
int probe_fresh_link(Transport& link, std::string& name, std::string* bluetooth_address,
                     const DriverContext* context = nullptr);

}  // namespace brickdrv
