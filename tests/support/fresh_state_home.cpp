#include "support/fresh_state_home.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testing_support {

namespace {

// This process's folders, one per use, below one root made at the first.
struct StateRoot {
  std::string path;
  int used = 0;
  StateRoot() {
    std::string pattern = "/tmp/tarvik-state-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~StateRoot() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::string use_fresh_state_home() {
  static StateRoot root;
  const std::string folder = root.path + "/" + std::to_string(++root.used);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
  return folder;
}

}  // namespace testing_support
