/*
 * Makes a random token as hex text, or reads one from a private file and checks its length and
 * characters before accepting it.
 */
#include "server/access_token.h"

#include <cstdio>
#include <sys/random.h>

#include "protocol/local_file.h"

namespace server {

namespace {

constexpr std::size_t kShortestToken = 16;
constexpr std::size_t kLongestToken = 128;

bool usable(const std::string& token) {
  if (token.size() < kShortestToken || token.size() > kLongestToken) return false;
  // Bytes above 127 fail too: as signed char they are negative and so below the space, as unsigned
  // they are above '~'.
  for (const char c : token)
    if (c <= ' ' || c > '~') return false;
  return true;
}

}  // namespace

std::string new_access_token() {
  unsigned char bytes[16];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  std::string token;
  char two[3];
  for (const unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    token += two;
  }
  return token;
}

bool read_token_file(const std::string& path, std::string& token, std::string& error) {
  std::string text;
  // Two bytes beyond the longest token leave room for a line end of CR LF: 128 + 2 = 130.
  const localfile::ReadResult read = localfile::read_private(path, kLongestToken + 2, text, error);
  if (read != localfile::ReadResult::ok) {
    error = path + ": " + (read == localfile::ReadResult::absent ? "no such file" : error);
    return false;
  }
  const std::size_t end = text.find_first_of("\r\n");
  token = text.substr(0, end);
  if (!usable(token)) {
    error = path + ": not a token of 16 to 128 printable characters without spaces";
    return false;
  }
  return true;
}

}  // namespace server
