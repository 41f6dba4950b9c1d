#include "console/command_history.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <histedit.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/history_file.h"
#include "protocol/local_file.h"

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
  if (!path_.empty()) load();
}

CommandHistory::~CommandHistory() {
  if (history_) history_end(as_history(history_));
}

void* CommandHistory::handle() const { return history_; }

// Read with a bound (a link to /dev/zero, a FIFO, a huge file must not hold
// the console up before its menu). A file that cannot be read or is no
// history may still be someone's: it stays as it is, and this run keeps its
// lines in memory only.
void CommandHistory::load() {
  std::string bytes;
  std::vector<std::string> entries;
  const localfile::ReadResult read = localfile::read_bounded(path_, kHistoryFileMostBytes, bytes, refusal_);
  struct stat there{};
  const bool nothing_there = ::lstat(path_.c_str(), &there) != 0 && (errno == ENOENT || errno == ENOTDIR);
  if (read == localfile::ReadResult::absent || (read == localfile::ReadResult::refused && nothing_there)) {
    refusal_.clear();  // a folder that cannot be made is said when a line cannot be kept
    return;
  }
  if (read == localfile::ReadResult::refused || !parse_history_file(bytes, entries, refusal_)) {
    keep_on_disk_ = false;
    return;
  }
  HistEvent event;
  for (const std::string& entry : entries) ::history(as_history(history_), &event, H_ENTER, entry.c_str());
}

bool CommandHistory::add(std::string_view line) {
  if (!history_ || !worth_keeping(line)) return true;
  HistEvent event;
  ::history(as_history(history_), &event, H_ENTER, std::string(line).c_str());
  return save();
}

// Whole, through a temporary renamed over the file (owner only): a run that
// ends half-way through never leaves half a history.
bool CommandHistory::save() {
  if (path_.empty() || !keep_on_disk_) return true;
  const std::string folder = path_.substr(0, path_.rfind('/'));
  if (!make_folders(folder)) {
    why_not_saved_ = std::strerror(errno);
    return false;
  }
  localfile::WholeFile file;
  if (!file.open(path_, 0600)) {
    why_not_saved_ = file.why();
    return false;
  }
  // libedit writes the list to a stream of its own over the temporary.
  const int fd = ::dup(file.descriptor());
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!stream) {
    why_not_saved_ = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  HistEvent event;
  const bool listed = ::history(as_history(history_), &event, H_SAVE_FP, stream) >= 0;
  const bool flushed = std::fclose(stream) == 0;
  if (!listed || !flushed) {
    why_not_saved_ = flushed ? "the line editor could not write it" : std::strerror(errno);
    return false;
  }
  if (!file.commit()) {
    why_not_saved_ = file.why();
    return false;
  }
  return true;
}
