#include "console/command_history.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <histedit.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

History* as_history(void* handle) { return static_cast<History*>(handle); }

// mkdir -p, each new folder readable by its owner only.
bool make_folders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::string history_file_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/tarvik/history";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/tarvik/history";
  return {};
}

bool worth_keeping(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\v\f") != std::string_view::npos;
}

CommandHistory::CommandHistory(std::string path) : path_(std::move(path)), history_(history_init()) {
  HistEvent event;
  History* history = as_history(history_);
  if (!history) return;
  ::history(history, &event, H_SETSIZE, kHistoryLines);
  ::history(history, &event, H_SETUNIQUE, 1);
  if (!path_.empty()) ::history(history, &event, H_LOAD, path_.c_str());
}

CommandHistory::~CommandHistory() {
  if (history_) history_end(as_history(history_));
}

void* CommandHistory::handle() const { return history_; }

bool CommandHistory::add(std::string_view line) {
  if (!history_ || !worth_keeping(line)) return true;
  HistEvent event;
  ::history(as_history(history_), &event, H_ENTER, std::string(line).c_str());
  return save();
}

// Into a fresh file beside the old one (mkstemp makes it 0600), then renamed
// over it: a run that ends half-way through never leaves half a history.
bool CommandHistory::save() const {
  if (path_.empty()) return true;
  const std::string folder = path_.substr(0, path_.rfind('/'));
  if (!make_folders(folder)) return false;
  std::string temporary = path_ + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  std::FILE* file = ::fdopen(fd, "w");
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  HistEvent event;
  const bool written = ::history(as_history(history_), &event, H_SAVE_FP, file) >= 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
