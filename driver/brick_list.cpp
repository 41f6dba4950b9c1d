/*
 * Cuts the brick list's text at blanks and commas and hands each piece to the medium its prefix
 * names, which reads the rest into an entry. Pieces that no medium accepts are collected as
 * rejected, in list order.
 */
#include "driver/brick_list.h"

#include <cctype>

#include "driver/driver_context.h"
#include "protocol/name_field.h"

namespace brickdrv {

namespace {

bool parse_entry(const DriverContext& context, const std::string& item, BrickEntry& entry) {
  // Only the first colon splits: tcp:host:7000 gives the prefix tcp and leaves host:7000 for the
  // medium to take apart.
  const auto colon = item.find(':');
  const bool bare = colon == std::string::npos;
  entry.medium = context.find_medium(bare ? item : item.substr(0, colon));
  if (entry.medium == nullptr) return false;
  return entry.medium->parse(bare ? std::string() : item.substr(colon + 1), bare, entry);
}

}  // namespace

bool valid_entry_brick_name(const std::string& name) {
  if (name.empty() || name.size() > wire::kBrickNameLength) return false;
  for (unsigned char c : name)
    if (!std::isprint(c) || c == ':') return false;
  return true;
}

ParsedBrickList parse_brick_list(const DriverContext& context, const std::string& text) {
  ParsedBrickList list;
  std::string item;
  std::size_t position = 0;
  auto flush = [&] {
    if (item.empty()) return;
    BrickEntry entry;
    // A rejected item uses up a position too: if the second of three is refused, the entries kept
    // have indexes 0 and 2.
    entry.index = position++;
    entry.text = item;
    if (parse_entry(context, item, entry)) list.entries.push_back(entry);
    else list.rejected.push_back(item);
    item.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\n') flush();
    else item += c;
  }
  flush();
  return list;
}

}  // namespace brickdrv
