// The rules of brick file names and of the kind a file is kept as: one
// place for the tools, the facade and its users.
#include <tarvik/transfer.h>

#include <cctype>

#include "protocol/file_names.h"

namespace tarvik::inline v0 {

FileKind file_kind_for(std::string_view name) noexcept {
  const std::size_t point = name.rfind('.');
  std::string extension;
  if (point != std::string_view::npos)
    for (char c : name.substr(point + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Programs, pictures and the like run or show from flash, so they are kept in one piece.
  for (const char* contiguous : {"rxe", "ric", "rtm", "sys"})
    if (extension == contiguous) return FileKind::contiguous;
  if (extension == "rdt") return FileKind::data;
  return FileKind::plain;
}

namespace {

bool name_ok(std::string_view name, bool star_allowed, std::string& why) {
  if (name.find('.') == std::string_view::npos) {
    why = "a brick file name needs an extension (NAME.EXT)";
    return false;
  }
  if (!file_names::name_is_legal(std::string(name), star_allowed)) {
    why = "not a brick file name (1 to 15 characters, a point, 1 to 3 characters; no '*', '/', '\\')";
    return false;
  }
  return true;
}

// A pattern's part: "*", or characters of a name part with stars among
// them, no longer than the part may be once the stars are gone.
bool pattern_part_ok(std::string_view part, std::size_t longest) {
  std::string bare(part);
  if (bare.find('*') == std::string::npos) return file_names::part_is_legal(bare, longest, false);
  std::erase(bare, '*');
  return bare.empty() || file_names::part_is_legal(bare, longest, false);
}

}  // namespace

bool file_name_ok(std::string_view name, bool pattern, std::string& why) {
  if (!pattern) return name_ok(name, false, why);
  const std::size_t point = name.rfind('.');
  if (point == std::string_view::npos) return name_ok(name, true, why);
  if (pattern_part_ok(name.substr(0, point), file_names::kMaxBase) &&
      pattern_part_ok(name.substr(point + 1), file_names::kMaxExtension))
    return true;
  return name_ok(name, false, why);  // says why, as for a name
}

}  // namespace tarvik::inline v0
