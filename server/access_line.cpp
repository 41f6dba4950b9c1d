/*
 * Checks the token line at the start of a connection: waits for the newline, strips the prefix and
 * compares the rest with the expected token.
 */
#include "server/access_line.h"

namespace server {

bool same_token(std::string_view given, std::string_view token) {
  unsigned char differ = given.size() == token.size() ? 0 : 1;
  // Runs over all of given, with 0 past the token's end, instead of stopping at the first
  // difference.
  for (std::size_t i = 0; i < given.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ (i < token.size() ? token[i] : 0));
  return differ == 0 && !token.empty();
}

AccessLine read_access_line(std::string_view received, const std::string& token, std::size_t& used) {
  const std::size_t end = received.find('\n');
  if (end == std::string_view::npos) return received.size() >= kMaxAccessLine ? AccessLine::kWrong : AccessLine::kNeedMore;
  // The limit counts the newline: one at index 159 makes 160 bytes and passes, one at 160 is
  // refused.
  if (end + 1 > kMaxAccessLine) return AccessLine::kWrong;
  used = end + 1;
  std::string_view line = received.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.substr(0, kAccessLinePrefix.size()) != kAccessLinePrefix) return AccessLine::kWrong;
  return same_token(line.substr(kAccessLinePrefix.size()), token) ? AccessLine::kGood : AccessLine::kWrong;
}

}  // namespace server
