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

// A pattern's part: "*", or characters of a name part with stars among
// them, no longer than the part may be once the stars are gone.
bool pattern_part_ok(const std::string& part, std::size_t longest) {
  if (part.find('*') == std::string::npos) return file_names::part_is_legal(part, longest, false);
  std::string bare = part;
  std::erase(bare, '*');
  return bare.empty() || file_names::part_is_legal(bare, longest, false);
}

}  // namespace

bool brick_file_name_ok(const std::string& name, std::string& why) { return name_ok(name, false, why); }

bool brick_pattern_ok(const std::string& pattern, std::string& why) {
  const std::size_t point = pattern.rfind('.');
  if (point == std::string::npos) return name_ok(pattern, true, why);
  if (pattern_part_ok(pattern.substr(0, point), file_names::kMaxBase) &&
      pattern_part_ok(pattern.substr(point + 1), file_names::kMaxExtension))
    return true;
  return name_ok(pattern, false, why);  // says why, as for a name
}

std::string brick_search_pattern(const std::string& pattern) {
  const std::size_t point = pattern.rfind('.');
  if (point == std::string::npos) return pattern;
  std::string base = pattern.substr(0, point);
  std::string extension = pattern.substr(point + 1);
  if (base.find('*') != std::string::npos) base = "*";
  if (extension.find('*') != std::string::npos) extension = "*";
  return base + "." + extension;
}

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
