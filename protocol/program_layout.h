// Byte layouts of the direct commands that talk to the brick's programs:
// mailboxes, the running program's name and the sleep timer. The command
// library builds them and the simulated brick reads them from here.
//
// Command offsets count from the first byte after the opcode, reply offsets
// from the first byte after the status byte: both sides index their own
// buffers with them (the library adds the opcode, and status, in front).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/wire_constants.h"

namespace program_layout {

// Mailboxes: ten inboxes the PC writes to (0 to 9), and ten more (10 to 19)
// that programs on the brick fill for the PC. A message is at most 59 bytes,
// its terminating zero byte counted.
inline constexpr std::size_t kInboxes = 10;
inline constexpr std::size_t kRemoteBoxes = 20;
inline constexpr std::size_t kMaxMessage = 59;
inline constexpr std::size_t kMaxMessageText = kMaxMessage - 1;

// MESSAGEWRITE: inbox, size (with the zero byte), the text and its zero.
inline constexpr std::size_t kWriteInbox = 0;
inline constexpr std::size_t kWriteSize = 1;
inline constexpr std::size_t kWriteText = 2;
inline constexpr std::size_t kMessageWriteMaxLength = 1 + kWriteText + kMaxMessage;  // opcode included

// MESSAGEREAD: remote inbox (0 to 19), local inbox (0 to 9), remove flag.
inline constexpr std::size_t kReadRemoteBox = 0;
inline constexpr std::size_t kReadLocalBox = 1;
inline constexpr std::size_t kReadRemove = 2;
inline constexpr std::size_t kMessageReadLength = 1 + 3;  // opcode included
// Its reply: local inbox, message size, then 59 data bytes, zero-padded.
inline constexpr std::size_t kReplyLocalBox = 0;
inline constexpr std::size_t kReplySize = 1;
inline constexpr std::size_t kReplyText = 2;
inline constexpr std::size_t kMessageReadFields = kReplyText + kMaxMessage;
inline constexpr std::size_t kMessageReadReply = 2 + kMessageReadFields;  // opcode and status included

// GETCURRENTPROGRAMNAME reply: the file name in a 20-byte field.
inline constexpr std::size_t kProgramNameFields = wire::kFileNameField;
inline constexpr std::size_t kProgramNameReply = 2 + kProgramNameFields;

// KEEPALIVE reply: the sleep time limit in milliseconds.
inline constexpr std::size_t kSleepLimitFields = 4;
inline constexpr std::size_t kKeepAliveReply = 2 + kSleepLimitFields;

// A MESSAGEWRITE from its opcode on; text longer than 58 bytes is cut.
// Returns the command's length.
inline std::size_t build_message_write(uint8_t (&cmd)[kMessageWriteMaxLength], uint8_t inbox,
                                       const std::string& text) {
  const std::size_t n = std::min(text.size(), kMaxMessageText);
  cmd[0] = wire::kMessageWrite;
  cmd[1 + kWriteInbox] = inbox;
  cmd[1 + kWriteSize] = static_cast<uint8_t>(n + 1);
  std::memcpy(cmd + 1 + kWriteText, text.data(), n);
  cmd[1 + kWriteText + n] = 0;
  return 1 + kWriteText + n + 1;
}

inline void build_message_read(uint8_t (&cmd)[kMessageReadLength], uint8_t remote_box, uint8_t local_box,
                               bool remove) {
  cmd[0] = wire::kMessageRead;
  cmd[1 + kReadRemoteBox] = remote_box;
  cmd[1 + kReadLocalBox] = local_box;
  cmd[1 + kReadRemove] = remove ? 1 : 0;
}

// The text of a message: its size bytes without the terminating zero, never
// more than the field holds.
inline std::string message_text(const uint8_t* fields) {
  std::size_t n = std::min<std::size_t>(fields[kReplySize], kMaxMessage);
  if (n > 0 && fields[kReplyText + n - 1] == 0) --n;
  return std::string(reinterpret_cast<const char*>(fields + kReplyText), n);
}

}  // namespace program_layout
