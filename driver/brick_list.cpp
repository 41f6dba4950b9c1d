#include "driver/brick_list.h"

#include <cctype>

#include "driver/rfcomm_socket.h"
#include "protocol/name_field.h"

namespace brickdrv {

namespace {

bool valid_brick_name(const std::string& name) {
  if (name.empty() || name.size() > wire::kBrickNameLength) return false;
  for (unsigned char c : name)
    if (!std::isprint(c) || c == ':') return false;
  return true;
}

bool valid_port(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  for (unsigned char c : port)
    if (!std::isdigit(c)) return false;
  return std::stoi(port) > 0 && std::stoi(port) <= 65535;
}

bool parse_entry(const std::string& item, BrickEntry& entry) {
  if (item == "sim") {
    entry.kind = EntryKind::kSim;
    entry.name = wire::kDefaultBrickName;
    return true;
  }
  const auto colon = item.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = item.substr(0, colon);
  const std::string rest = item.substr(colon + 1);
  if (kind == "sim") {
    entry.kind = EntryKind::kSim;
    entry.name = rest;
    return valid_brick_name(rest);
  }
  if (kind == "serial") {
    entry.kind = EntryKind::kSerial;
    entry.path = rest;
    return !rest.empty();
  }
  if (kind == "tcp") {
    const auto last = rest.rfind(':');
    if (last == std::string::npos || last == 0) return false;
    entry.kind = EntryKind::kTcp;
    entry.path = rest.substr(0, last);
    entry.port = rest.substr(last + 1);
    if (entry.path.size() > 2 && entry.path.front() == '[' && entry.path.back() == ']')
      entry.path = entry.path.substr(1, entry.path.size() - 2);  // [::1]:PORT
    return valid_port(entry.port);
  }
  if (kind == "bt") {
    entry.kind = EntryKind::kBluetooth;
    uint8_t address[6];
    if (parse_bluetooth_address(rest, address)) {
      entry.path = rest;
      return true;
    }
    entry.name = rest;  // a paired brick by the name or alias the system knows it by
    return rest.size() != 17 && valid_brick_name(rest);
  }
  return false;
}

}  // namespace

ParsedBrickList parse_brick_list(const std::string& text) {
  ParsedBrickList list;
  std::string item;
  std::size_t position = 0;
  auto flush = [&] {
    if (item.empty()) return;
    BrickEntry entry;
    entry.index = position++;
    if (parse_entry(item, entry)) list.entries.push_back(entry);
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
