// Where a field sits in a telegram. Every offset in protocol/ counts from the
// telegram's first byte, the type byte, as the published tables count. A
// layer that holds only a piece of a telegram (a command body from its
// opcode, a direct reply from its echoed opcode, a simulated handler's data
// or reply fields) names where its piece starts, its origin, and a field is
// found at its offset minus that origin. So each layout is written once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wire {

struct Field {
  std::size_t at;    // offset from the type byte
  std::size_t size;  // bytes
  constexpr std::size_t end() const { return at + size; }
};

// The origins of the pieces the layers hold.
inline constexpr std::size_t kTelegramOrigin = 0;     // the whole telegram, type byte first
inline constexpr std::size_t kOpcodeOrigin = 1;       // a command body or a direct reply from the opcode
inline constexpr std::size_t kCommandDataOrigin = 2;  // the command data after the opcode
inline constexpr std::size_t kReplyFieldsOrigin = 3;  // the reply fields after the status byte

// The head every telegram shares.
inline constexpr Field kTypeField{0, 1};
inline constexpr Field kOpcodeField{1, 1};
inline constexpr Field kStatusField{2, 1};  // replies only

// How many bytes of a telegram of telegram_length bytes lie at or after origin.
constexpr std::size_t piece_length(std::size_t telegram_length, std::size_t origin) {
  return telegram_length - origin;
}

// A piece of a telegram and the offset of its first byte in the telegram.
template <class Byte>
struct BasicPiece {
  Byte* bytes;
  std::size_t origin;
  Byte* at(Field field) const { return bytes + (field.at - origin); }
  Byte* at(std::size_t offset) const { return bytes + (offset - origin); }
};
using Piece = BasicPiece<uint8_t>;
using ConstPiece = BasicPiece<const uint8_t>;

// Fields of one, two or four bytes, little-endian, taken unsigned.
inline uint32_t get(ConstPiece piece, Field field) {
  const uint8_t* p = piece.at(field);
  uint32_t value = 0;
  for (std::size_t i = field.size; i-- > 0;) value = (value << 8) | p[i];
  return value;
}
inline uint32_t get(Piece piece, Field field) { return get(ConstPiece{piece.bytes, piece.origin}, field); }

inline void put(Piece piece, Field field, uint32_t value) {
  uint8_t* p = piece.at(field);
  for (std::size_t i = 0; i < field.size; ++i) p[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

}  // namespace wire
