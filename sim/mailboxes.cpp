/*
 * Queues messages in both directions between the PC and the running program. A write puts its text
 * in an incoming queue and at once lets the program react, which may move it to the outgoing queue
 * of the same number; a read copies the front message of either kind of queue and removes it on
 * request. Both handlers check the telegram's length before they touch its fields, and need a
 * running program.
 */
#include "sim/mailboxes.h"

#include <cstring>

#include "protocol/direct_layouts.h"
#include "sim/reply_fields.h"
#include "sim/sim_brick.h"

namespace sim {

namespace {

// A full queue loses its oldest message, so of six pushed in a row the last five remain.
void push(std::deque<std::string>& queue, std::string message) {
  if (queue.size() >= kMailboxQueueDepth) queue.pop_front();
  queue.push_back(std::move(message));
}

// The running program takes what arrived in inbox.
void program_reacts(SimBrick& brick, std::size_t inbox) {
  if (brick.sound_program.running_program != kEchoProgram) return;
  auto& incoming = brick.mailboxes.incoming[inbox];
  while (!incoming.empty()) {
    push(brick.mailboxes.outgoing[inbox], std::move(incoming.front()));
    incoming.pop_front();
  }
}

}  // namespace

void mailboxes_clear(MailboxState& state) { state = MailboxState{}; }

uint8_t handle_message_write(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>&) {
  namespace f = wire::message_write;
  if (!carries(n, f::kText)) return wire::kInsanePacket;
  if (brick.sound_program.running_program.empty()) return wire::kNoActiveProgram;
  const wire::ConstPiece cmd = command_data(data);
  const std::size_t inbox = wire::get(cmd, f::kInbox);
  const std::size_t size = wire::get(cmd, f::kSize);
  // The length check above keeps this subtraction from wrapping below zero.
  const std::size_t carried = n - wire::piece_length(f::kText, wire::kCommandDataOrigin);
  if (inbox >= wire::kInboxes) return wire::kIllegalMailbox;
  if (size == 0 || size > wire::kMaxMessage || size > carried) return wire::kIllegalSize;
  push(brick.mailboxes.incoming[inbox], std::string(reinterpret_cast<const char*>(cmd.at(f::kText)), size));
  program_reacts(brick, inbox);
  return wire::kSuccess;
}

uint8_t handle_message_read(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  namespace f = wire::message_read;
  if (!carries(n, f::kLength)) return wire::kInsanePacket;
  const wire::ConstPiece cmd = command_data(data);
  const std::size_t remote = wire::get(cmd, f::kRemoteBox);
  const std::size_t local = wire::get(cmd, f::kLocalBox);
  const wire::Piece reply = reply_fields(fields, f::kReplyLength);
  // Filled in before the checks below, so a read they refuse still gets a full-length reply naming
  // its local box.
  wire::put(reply, f::kReplyLocalBox, static_cast<uint32_t>(local));
  if (brick.sound_program.running_program.empty()) return wire::kNoActiveProgram;
  if (remote >= wire::kRemoteBoxes || local >= wire::kInboxes) return wire::kIllegalMailbox;
  // Remote box 3 reads incoming[3] and box 13 reads outgoing[3].
  auto& queue = remote < wire::kInboxes ? brick.mailboxes.incoming[remote]
                                        : brick.mailboxes.outgoing[remote - wire::kInboxes];
  if (queue.empty()) return wire::kMailboxEmpty;
  // A reference into the queue, so the pop has to wait until the text is copied.
  const std::string& message = queue.front();
  wire::put(reply, f::kReplySize, static_cast<uint32_t>(message.size()));
  std::memcpy(reply.at(f::kReplyText), message.data(), message.size());
  if (wire::get(cmd, f::kRemove) != 0) queue.pop_front();
  return wire::kSuccess;
}

}  // namespace sim
