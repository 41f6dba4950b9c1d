// How the brick's command handlers reach the layouts in protocol/: the
// command data they get starts after the opcode, the reply fields they fill
// start after the status byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/system_layouts.h"
#include "protocol/telegram_fields.h"

namespace sim {

inline wire::ConstPiece command_data(const uint8_t* data) { return {data, wire::kCommandDataOrigin}; }

// True when n data bytes make a telegram of at least telegram_length bytes.
inline bool carries(std::size_t n, std::size_t telegram_length) {
  return n >= wire::piece_length(telegram_length, wire::kCommandDataOrigin);
}

// Sizes the reply fields for a reply of telegram_length bytes (new bytes are
// zero, bytes already there are kept) and gives them to the layouts.
inline wire::Piece reply_fields(std::vector<uint8_t>& fields, std::size_t telegram_length) {
  fields.resize(wire::piece_length(telegram_length, wire::kReplyFieldsOrigin), 0);
  return {fields.data(), wire::kReplyFieldsOrigin};
}

// A file or module reply that carries its handle alone (a failed or
// finished search, a close): the rest of its fields stay zero.
inline void put_handle(std::vector<uint8_t>& fields, uint8_t handle) {
  wire::put(reply_fields(fields, wire::handle_reply::kLength), wire::handle_reply::kHandle, handle);
}

}  // namespace sim
