// The lines typed at ">>>" on a terminal, kept across runs in one file that
// only its owner can read.
#pragma once

#include <string>
#include <string_view>


inline constexpr int kHistoryLines = 1000;

// $XDG_STATE_HOME/tarvik/history, or ~/.local/state/tarvik/history when
// XDG_STATE_HOME is unset, empty or not an absolute path; empty when there
// is no home folder either.
std::string history_file_path();

// A line of only blanks is never kept.
bool worth_keeping(std::string_view line);

class CommandHistory {
 public:
  // Loads the file at path, if there is one; an empty path keeps nothing on
  // disk. A file that cannot be read or is no history is left as it is and
  // never written (refusal() says why).
  explicit CommandHistory(std::string path);
  ~CommandHistory();
  CommandHistory(const CommandHistory&) = delete;
  CommandHistory& operator=(const CommandHistory&) = delete;

  // Adds the line (when worth keeping) and writes the file again at once, so
  // no way out of the program loses it. False when the file could not be
  // written (why_not_saved() says why).
  bool add(std::string_view line);

  // Why the file at the path was not taken up; empty when it was (or was absent).
  const std::string& refusal() const { return refusal_; }
  const std::string& why_not_saved() const { return why_not_saved_; }

  // For the line editor's EL_HIST.
  void* handle() const;

 private:
  void load();
  bool save();
  std::string path_;
  std::string refusal_;
  std::string why_not_saved_;
  bool keep_on_disk_ = true;
  void* history_;  // libedit's History*
};
