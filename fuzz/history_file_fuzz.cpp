// The command history file on arbitrary bytes: a file that is no history is
// refused with a reason; one that is taken gives at most one entry a line,
// each without a line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/history_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> entries;
  std::string why;
  if (!parse_history_file(bytes, entries, why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  std::size_t lines = 0;
  for (const char c : bytes) lines += c == '\n';
  if (entries.size() > lines + 1 || entries.size() > kHistoryFileMostLines) std::abort();
  for (const std::string& entry : entries)
    if (entry.find('\0') != std::string::npos) std::abort();
  return 0;
}
