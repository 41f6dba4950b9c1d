#include "sim/mailboxes.h"

#include "protocol/wire_constants.h"
#include "sim/sim_brick.h"

namespace sim {

namespace pl = program_layout;

namespace {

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
  if (n < pl::kWriteText) return wire::kInsanePacket;
  if (brick.sound_program.running_program.empty()) return wire::kNoActiveProgram;
  const std::size_t inbox = data[pl::kWriteInbox];
  const std::size_t size = data[pl::kWriteSize];
  if (inbox >= pl::kInboxes) return wire::kIllegalMailbox;
  if (size == 0 || size > pl::kMaxMessage || size > n - pl::kWriteText) return wire::kIllegalSize;
  push(brick.mailboxes.incoming[inbox], std::string(reinterpret_cast<const char*>(data + pl::kWriteText), size));
  program_reacts(brick, inbox);
  return wire::kSuccess;
}

uint8_t handle_message_read(SimBrick& brick, const uint8_t* data, std::size_t n, std::vector<uint8_t>& fields) {
  if (n < pl::kMessageReadLength - 1) return wire::kInsanePacket;
  const std::size_t remote = data[pl::kReadRemoteBox];
  const std::size_t local = data[pl::kReadLocalBox];
  fields.assign(pl::kMessageReadFields, 0);
  fields[pl::kReplyLocalBox] = static_cast<uint8_t>(local);
  if (brick.sound_program.running_program.empty()) return wire::kNoActiveProgram;
  if (remote >= pl::kRemoteBoxes || local >= pl::kInboxes) return wire::kIllegalMailbox;
  auto& queue = remote < pl::kInboxes ? brick.mailboxes.incoming[remote]
                                      : brick.mailboxes.outgoing[remote - pl::kInboxes];
  if (queue.empty()) return wire::kMailboxEmpty;
  const std::string& message = queue.front();
  fields[pl::kReplySize] = static_cast<uint8_t>(message.size());
  std::copy(message.begin(), message.end(), fields.begin() + pl::kReplyText);
  if (data[pl::kReadRemove] != 0) queue.pop_front();
  return wire::kSuccess;
}

}  // namespace sim
