// The line a connection to a brick sharing endpoint starts with when the
// endpoint asks for a token: "TARVIK-TOKEN " TOKEN "\n", before any
// telegram. A token is 16 to 128 printable characters without spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::string_view kAccessLinePrefix = "TARVIK-TOKEN ";
inline constexpr std::size_t kMaxAccessLine = 160;

enum class AccessLine { kNeedMore, kGood, kWrong };

// Looks at the first bytes a connection sent; used: how many the line took.
AccessLine read_access_line(std::string_view received, const std::string& token, std::size_t& used);

// Compares in a time that does not depend on where the texts differ.
bool same_token(std::string_view given, std::string_view token);

}  // namespace server
