// A command telegram as the layers above the exchange hold it: from the
// opcode on (origin kOpcodeOrigin); the exchange puts the type byte before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/telegram_fields.h"
#include "protocol/wire_constants.h"

namespace wire {

struct CommandBody {
  uint8_t bytes[kMaxTelegram - kOpcodeOrigin] = {};
  std::size_t length = 0;  // bytes from the opcode on

  Piece piece() { return {bytes, kOpcodeOrigin}; }
  ConstPiece piece() const { return {bytes, kOpcodeOrigin}; }
  uint8_t opcode() const { return bytes[kOpcodeField.at - kOpcodeOrigin]; }
};

// A body of telegram_length bytes (type byte counted) with its opcode set
// and every other byte zero.
inline CommandBody command_body(uint8_t opcode, std::size_t telegram_length) {
  CommandBody body;
  put(body.piece(), kOpcodeField, opcode);
  body.length = piece_length(telegram_length, kOpcodeOrigin);
  return body;
}

// A reply buffer that holds a direct reply from its echoed opcode on, as the
// driver hands it over, for a reply of telegram_length bytes.
template <std::size_t TelegramLength>
using ReplyFromOpcode = uint8_t[piece_length(TelegramLength, kOpcodeOrigin)];

// Every reply is at least the type byte, the echoed opcode and the status.
inline constexpr std::size_t kStatusOnlyReplyLength = kStatusField.end();

}  // namespace wire
