// Text from outside (the environment, a brick's name, a file name, anything
// a peer sent, a line typed at a terminal) as it may be shown on any stream:
// a control byte could move the cursor, recolour or retitle a terminal, or
// forge a line of output, so none is written as it is. C0 controls and DEL
// appear as a terminal echoes them (ESC as ^[, DEL as ^?); the C1 controls
// (also as UTF-8) and bytes that are no UTF-8 as \xNN. The rest of UTF-8
// passes as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

inline std::string visible_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  auto escape = [&](uint8_t byte) {
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0x0F];
  };
  auto byte_at = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const uint8_t lead = byte_at(i);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) {
        shown += '^';
        shown += static_cast<char>(lead ^ 0x40);
      } else {
        shown += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 sequence of a code point that is no control passes.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                              : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (byte_at(i + k) & 0xC0) == 0x80;
    if (whole && length == 3) {
      const uint8_t second = byte_at(i + 1);
      whole = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);  // overlong, surrogate
    }
    if (whole && length == 4) {
      const uint8_t second = byte_at(i + 1);
      whole = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    const bool c1_control = length == 2 && lead == 0xC2 && byte_at(i + 1) < 0xA0;
    if (whole && !c1_control) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    escape(lead);
    ++i;
  }
  return shown;
}

}  // namespace wire
