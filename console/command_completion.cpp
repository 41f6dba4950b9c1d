/*
 * Turns typed text into a command name by searching the command table, first with exact letters
 * and, if nothing was found, once more ignoring case. The number of matches decides the result:
 * none leaves the text alone, one replaces it, and several are offered as choices with the text
 * taken as far as they agree.
 */
#include "console/command_completion.h"

#include <cctype>

#include "interpreter/command_table.h"

namespace {

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool starts_with(std::string_view name, std::string_view typed, bool ignore_case) {
  if (name.size() < typed.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (ignore_case ? !same_letter(name[i], typed[i]) : name[i] != typed[i]) return false;
  return true;
}

std::vector<std::string> commands_starting_with(std::string_view typed, bool ignore_case) {
  std::vector<std::string> found;
  for (const CommandRow& row : kCommandTable)
    if (row.action && starts_with(row.line, typed, ignore_case)) found.emplace_back(row.line);
  return found;
}

std::size_t agreed_length(const std::vector<std::string>& names) {
  std::size_t length = names.front().size();
  for (const std::string& name : names) {
    std::size_t same = 0;
    while (same < length && same < name.size() && name[same] == names.front()[same]) ++same;
    length = same;
  }
  return length;
}

}  // namespace

Completion complete_command(std::string_view typed) {
  std::vector<std::string> found = commands_starting_with(typed, false);
  if (found.empty()) found = commands_starting_with(typed, true);
  if (found.empty()) return {std::string(typed), {}};
  if (found.size() == 1) return {found.front(), {}};
  const std::size_t agreed = agreed_length(found);
  Completion completion{std::string(typed), std::move(found)};
  // Matches found by ignoring case may agree on less than was typed: ab fits Abc and aBd, which
  // differ in their first letter, so the text stays ab and does not shrink.
  if (agreed >= typed.size()) completion.text = completion.choices.front().substr(0, agreed);
  return completion;
}
