/*
 * Checks the size and looks for zero bytes before any decoding, then cuts the input at newlines
 * and decodes each line into one reused string. A refusal at any stage leaves entries empty and
 * sets why. On success why keeps its old value.
 */
#include "console/history_file.h"

namespace {

constexpr std::string_view kCookie = "_HiStOrY_V2_";

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The low five bits give the control character, so 'A' (0x41) becomes 1; DEL (0x7f) does not fit
// in them and needs its own case.
char control_of(char c) { return c == '?' ? '\177' : static_cast<char>(c & 037); }

// One line's entry; false for an escape that vis(3) does not write.
bool decode_line(std::string_view line, std::string& entry) {
  entry.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      entry += line[i];
      continue;
    }
    const std::string_view rest = line.substr(i + 1);
    // A first digit of at most 3 keeps the value within one byte. For \040 the sum is 0 + 32 + 0,
    // a blank.
    if (rest.size() >= 3 && rest[0] >= '0' && rest[0] <= '3' && is_octal(rest[1]) && is_octal(rest[2])) {
      entry += static_cast<char>((rest[0] - '0') * 64 + (rest[1] - '0') * 8 + (rest[2] - '0'));
      i += 3;
    } else if (rest.size() >= 2 && rest[0] == '^') {
      entry += control_of(rest[1]);
      i += 2;
    } else if (rest.size() >= 3 && rest[0] == 'M' && rest[1] == '-') {
      entry += static_cast<char>(rest[2] | 0x80);
      i += 3;
    } else if (rest.size() >= 3 && rest[0] == 'M' && rest[1] == '^') {
      entry += static_cast<char>(control_of(rest[2]) | 0x80);
      i += 3;
    } else if (!rest.empty() && rest[0] == '\\') {
      entry += '\\';
      i += 1;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool parse_history_file(std::string_view bytes, std::vector<std::string>& entries, std::string& why) {
  entries.clear();
  if (bytes.size() > kHistoryFileMostBytes) {
    why = "is larger than " + std::to_string(kHistoryFileMostBytes) + " bytes";
    return false;
  }
  if (bytes.find('\0') != std::string_view::npos) {
    why = "is not a command history (it holds zero bytes)";
    return false;
  }
  std::size_t number = 0;
  std::string entry;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    // Without a final newline end is npos, and npos + 1 would wrap to 0 and remove nothing.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // The cookie counts towards the line limit; the same text on a later line is an ordinary
    // entry.
    if (++number == 1 && line == kCookie) continue;
    if (number > kHistoryFileMostLines) {
      why = "has more than " + std::to_string(kHistoryFileMostLines) + " lines";
      entries.clear();
      return false;
    }
    if (!decode_line(line, entry)) {
      why = "is not a command history (line " + std::to_string(number) + ")";
      entries.clear();
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}
