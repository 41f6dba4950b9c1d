// A found brick's resource name: PREFIX::NAME::PLACE, the medium ("USB",
// "BT", "SIM"), the name the brick gave, and where it was found (a bus and
// address, a device path, host:port, a Bluetooth address, a number). The
// place may itself hold colons ("[::1]:5000" reads "::1:5000").
#pragma once

#include <string>

namespace wire {

inline constexpr char kResourceSeparator[] = "::";

struct ResourceName {
  std::string prefix;
  std::string name;
  std::string place;
};

inline std::string build_resource_name(const std::string& prefix, const std::string& name,
                                       const std::string& place) {
  return prefix + kResourceSeparator + name + kResourceSeparator + place;
}

// Fields are separated by runs of colons: the prefix and the name are the
// first two non-empty runs of other characters; the place is what follows
// the name after one separator. A text without a second field keeps all of
// itself as the name, so a bare brick name still reads as one.
inline ResourceName parse_resource_name(const std::string& text) {
  std::string fields[2];
  std::size_t found = 0;
  std::size_t at = 0;
  while (at < text.size() && found < 2) {
    while (at < text.size() && text[at] == ':') ++at;
    const std::size_t end = text.find(':', at);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > at) fields[found++] = text.substr(at, stop - at);
    at = stop;
  }
  if (found < 2) return {std::string(), text, std::string()};
  const std::size_t separator = sizeof kResourceSeparator - 1;
  const std::size_t place_at = text.compare(at, separator, kResourceSeparator) == 0 ? at + separator : at;
  return {fields[0], fields[1], place_at < text.size() ? text.substr(place_at) : std::string()};
}

}  // namespace wire
