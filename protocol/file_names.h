// The brick's rule for file names: 1 to 15 characters, a point, 1 to 3
// characters, printable ASCII without '*', '.', '/' or '\\' in either part.
// In a search pattern '*' may stand for a whole part ("*.*", "Demo.*").
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "protocol/name_field.h"

namespace file_names {

inline constexpr std::size_t kMaxBase = 15;
inline constexpr std::size_t kMaxExtension = 3;
// The longest legal name fills a name field but for its zero byte.
static_assert(kMaxBase + 1 + kMaxExtension == wire::kMaxNameChars);

inline bool part_is_legal(const std::string& part, std::size_t longest, bool wildcards) {
  if (wildcards && part == "*") return true;
  if (part.empty() || part.size() > longest) return false;
  return std::all_of(part.begin(), part.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u <= 0x7E && c != '*' && c != '.' && c != '/' && c != '\\';
  });
}

inline bool name_is_legal(const std::string& name, bool wildcards) {
  const std::size_t point = name.rfind('.');
  if (point == std::string::npos) return false;
  return part_is_legal(name.substr(0, point), kMaxBase, wildcards) &&
         part_is_legal(name.substr(point + 1), kMaxExtension, wildcards);
}

}  // namespace file_names
