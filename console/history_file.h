// The command history's file as libedit writes it: an optional cookie line
// "_HiStOrY_V2_", then one entry a line, its blanks, backslashes and other
// bytes encoded as vis(3) does (\040, \^A, \M-x, \M^A). The file may hold
// anything (a user, another program), so it is read whole or refused with a
// reason, never taken in part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kHistoryFileMostBytes = 1 << 20;
inline constexpr std::size_t kHistoryFileMostLines = 4000;

// The entries, oldest first; false with why when bytes are no such file.
bool parse_history_file(std::string_view bytes, std::vector<std::string>& entries, std::string& why);
