// Names on the wire travel in fixed fields, zero-padded. One rule for all of
// them: a writer keeps a zero byte at the end of the field, so a field of N
// bytes carries at most N - 1 characters (19 in a 20-byte file name field:
// 15 for the name, a point and a 3-character extension; 15 in the 16-byte
// new name of SET BRICK NAME). The 15-byte brick name of GET DEVICE INFO is
// the one field that may be filled to its end. A reader takes the characters
// up to the first zero byte or the end of the field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/telegram_fields.h"

namespace wire {

inline constexpr std::size_t kNameFieldBytes = 20;                  // file and module names
inline constexpr std::size_t kMaxNameChars = kNameFieldBytes - 1;   // what one carries
inline constexpr std::size_t kBrickNameLength = 15;                 // a brick's own name
inline constexpr char kDefaultBrickName[] = "NXT";                  // a new brick's name

enum class NameEnd { kZeroByte, kMayFill };

inline void put_name(uint8_t* field, std::size_t field_size, std::string_view name,
                     NameEnd end = NameEnd::kZeroByte) {
  const std::size_t room = end == NameEnd::kZeroByte ? field_size - 1 : field_size;
  std::memset(field, 0, field_size);
  std::memcpy(field, name.data(), std::min(name.size(), room));
}

inline std::string get_name(const uint8_t* field, std::size_t field_size) {
  std::size_t length = 0;
  while (length < field_size && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

inline void put_name(Piece piece, Field field, std::string_view name, NameEnd end = NameEnd::kZeroByte) {
  put_name(piece.at(field), field.size, name, end);
}

inline std::string get_name(ConstPiece piece, Field field) { return get_name(piece.at(field), field.size); }

}  // namespace wire
