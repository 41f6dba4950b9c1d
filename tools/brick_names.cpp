/*
 * Plain string checks on names, without touching the disk or the brick. A dot anywhere counts as
 * an extension, so "a.b" stays as it is and "Demo" gains one.
 */
#include "tools/brick_names.h"

#include <algorithm>

bool is_pattern(const std::string& name) { return name.find('*') != std::string::npos; }

bool local_name_safe(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7F;
  });
}

std::string with_extension(const std::string& name, const std::string& extension) {
  return name.find('.') == std::string::npos ? name + extension : name;
}
