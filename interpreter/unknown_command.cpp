/*
 * Answers a line that matched no command and, on a terminal, looks for the nearest entry in
 * kCommandTable. The typed line and each table line both pass through core_of before edit_distance
 * compares them, so differences in case or outer blanks cost nothing.
 */
#include "interpreter/unknown_command.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <unistd.h>
#include <vector>

#include "interpreter/command_table.h"

namespace {

constexpr std::size_t kMostTypingErrors = 2;

bool output_is_terminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  return terminal;
}

// What two spellings of one command share: lower case, no blanks at the ends,
// no ";" and no "()" at the end.
std::string core_of(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  // The semicolon goes first, because "()" is at the end only without it: "Help();" becomes
  // "Help()", then "Help".
  if (line.ends_with(';')) line.remove_suffix(1);
  if (line.ends_with("()")) line.remove_suffix(2);
  std::string core;
  for (const char c : line) core += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return core;
}

// Insertions, deletions and substitutions (Levenshtein), on two short lines.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // Two rows are enough: previous holds the distances for the first i - 1 characters of a, current
  // those for the first i. From "hlp" to "help" the result is 1.
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace

std::string visible_control_bytes(std::string_view line) {
  std::string shown;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += '^';
      // Flipping bit 0x40 gives the caret's partner: 0x1b becomes 0x5b, "[", and 0x7f becomes
      // 0x3f, "?".
      shown += static_cast<char>(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

const char* command_meant(std::string_view line) {
  // Lines far longer than any command are no typing error of one.
  if (line.size() > 64) return nullptr;
  const std::string typed = core_of(line);
  if (typed.empty()) return nullptr;
  const char* best = nullptr;
  // Starting one above the limit lets the strict comparison accept distances 0 to 2 and keep the
  // earlier row on a tie.
  std::size_t best_distance = kMostTypingErrors + 1;
  for (const CommandRow& row : kCommandTable) {
    // A row without an action is never suggested.
    if (!row.action) continue;
    const std::size_t distance = edit_distance(typed, core_of(row.line));
    if (distance < best_distance) {
      best = row.line;
      best_distance = distance;
    }
  }
  return best;
}

void answer_unknown_command(const std::string& line) {
  const bool terminal = output_is_terminal();
  std::cout << "Unknown Command Please check your command." << std::endl;
  std::cout << "Unknown Command: " << (terminal ? visible_control_bytes(line) : line) << std::endl;
  std::cout << "-----------------^" << std::endl;
  if (terminal) {
    if (const char* meant = command_meant(line)) std::cout << "Did you mean " << meant << "?" << std::endl;
  }
  std::cout << ">>>" << std::flush;
}
