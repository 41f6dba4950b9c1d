// A real terminal for end-to-end tests: a private tmux server (its own
// socket, gone when the object goes) with one pane that runs an interactive
// bash, so job control (Ctrl-Z, fg) works as for a user. Keys are typed with
// send-keys, the screen is read with capture-pane; every wait polls the
// screen with a generous bound, for a loaded machine.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// What the pane's shell shows when it waits for a command.
inline constexpr const char* kShellPrompt = "[shell]$";

class TmuxTerminal {
 public:
  // env: the pane's whole environment besides PATH, TERM and the prompt.
  explicit TmuxTerminal(const std::map<std::string, std::string>& env);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  bool started() const { return started_; }

  // Types text as it stands (a ";" too).
  void type(const std::string& text);
  // Presses keys by tmux's names: Enter, Left, BSpace, Tab, Up, C-d, C-z ...
  void press(const std::vector<std::string>& keys);

  // The screen as text, one line per row, trailing blanks cut; with_colours
  // keeps the colour changes as escape sequences.
  std::string screen(bool with_colours = false);

  // Waits until the screen holds text at least times times (30 s at most).
  bool wait_for(const std::string& text, int times = 1);

  // Waits until the program in the pane reads keys one by one (the line
  // editor or a key wait has set the terminal up): keys typed before that
  // would meet the terminal's own line mode.
  bool wait_for_key_reading();

 private:
  std::string tmux(const std::vector<std::string>& args);
  std::string socket_;
  std::string pane_tty_;
  bool started_ = false;
};

// How many times text occurs in screen.
int occurrences(const std::string& screen, const std::string& text);

}  // namespace testing_support
