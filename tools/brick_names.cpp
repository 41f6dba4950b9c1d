#include "tools/brick_names.h"

#include <algorithm>
#include <cctype>

#include "protocol/file_names.h"

namespace {

bool name_ok(const std::string& name, bool star_allowed, std::string& why) {
  if (name.find('.') == std::string::npos) {
    why = "a brick file name needs an extension (NAME.EXT)";
    return false;
  }
  if (!file_names::name_is_legal(name, star_allowed)) {
    why = "not a brick file name (1 to 15 characters, a point, 1 to 3 characters; no '*', '/', '\\')";
    return false;
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool brick_file_name_ok(const std::string& name, std::string& why) { return name_ok(name, false, why); }

bool brick_pattern_ok(const std::string& pattern, std::string& why) { return name_ok(pattern, true, why); }

bool is_pattern(const std::string& name) { return name.find('*') != std::string::npos; }

UploadKind upload_kind(const std::string& name) {
  const std::size_t point = name.rfind('.');
  const std::string extension = point == std::string::npos ? "" : lower(name.substr(point + 1));
  if (extension == "rxe" || extension == "ric" || extension == "rtm" || extension == "sys") return UploadKind::kLinear;
  if (extension == "rdt") return UploadKind::kData;
  return UploadKind::kPlain;
}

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
