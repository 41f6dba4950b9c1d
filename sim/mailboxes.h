// The brick's mailboxes and what its programs do with them.
//
// Ten incoming queues the PC writes to (MESSAGEWRITE) and ten outgoing ones
// programs fill for the PC, read with MESSAGEREAD as remote boxes 10 to 19
// (0 to 9 read the incoming queues). A queue holds a few messages; a new one
// pushes the oldest out, as on the brick. Both commands answer "no active
// program" while nothing runs, and the queues empty when a program starts or
// stops.
//
// Programs "run" by reacting to messages: "Echo.rxe" answers every message
// that arrives in incoming box N with the same text in outgoing box N. Other
// programs keep their messages unread.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>

#include "protocol/direct_layouts.h"
#include "sim/handler.h"

namespace sim {

inline constexpr std::size_t kMailboxQueueDepth = 5;
inline constexpr char kEchoProgram[] = "Echo.rxe";

struct MailboxState {
  // Each message as it came: its bytes up to and including the zero byte.
  std::array<std::deque<std::string>, wire::kInboxes> incoming;
  std::array<std::deque<std::string>, wire::kInboxes> outgoing;
};

void mailboxes_clear(MailboxState& state);

uint8_t handle_message_write(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields);
uint8_t handle_message_read(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields);

}  // namespace sim
