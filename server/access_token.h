// The token a sharing server asks of every client when it is reachable from
// other machines: new for each run, or read from a file only its owner may
// read (mode 0600 or stricter).
#pragma once

#include <string>

namespace server {

// 32 hex digits from the system's random source; "" when there is none.
std::string new_access_token();

// The token in path (its first line); false with the reason when the file
// is missing, readable or writable by others, or holds no usable token.
bool read_token_file(const std::string& path, std::string& token, std::string& error);

}  // namespace server
