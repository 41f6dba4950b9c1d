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
  // Loads the file at path, if there is one; an empty path keeps nothing on disk.
  explicit CommandHistory(std::string path);
  ~CommandHistory();
  CommandHistory(const CommandHistory&) = delete;
  CommandHistory& operator=(const CommandHistory&) = delete;

  // Adds the line (when worth keeping) and writes the file again at once, so
  // no way out of the program loses it. False when the file could not be written.
  bool add(std::string_view line);

  // For the line editor's EL_HIST.
  void* handle() const;

 private:
  bool save() const;
  std::string path_;
  void* history_;  // libedit's History*
};
