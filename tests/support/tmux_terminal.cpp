/*
 * Drives an interactive bash by running the tmux program once for each action. The constructor
 * starts a detached session and asks for its pane's tty; later actions go through the same helper,
 * whose socket name ties them to one server. Input is sent without waiting for its effect, so
 * callers pair it with a wait that polls the captured screen or the tty's mode.
 */
#include "support/tmux_terminal.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support/run_program.h"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

constexpr auto kWaitLimit = 30s;
constexpr auto kPollEvery = 50ms;

// tmux reads an argument that ends in ";" as the end of a command.
std::string escaped(const std::string& word) {
  // Only a final ";" needs the backslash: "ls;" becomes "ls\;", while "a;b" stays as it is.
  return !word.empty() && word.back() == ';' ? word.substr(0, word.size() - 1) + "\\;" : word;
}

std::string quoted_for_shell(const std::string& text) {
  std::string out = "'";
  // A single quote can't stand inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

TmuxTerminal::TmuxTerminal(const std::map<std::string, std::string>& env) {
  static std::atomic<int> count{0};
  // The process id separates test programs running side by side, the counter separates terminals
  // within one program.
  socket_ = "tarvik-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
  std::string command = "env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 HISTFILE=/dev/null PS1='[shell]$ '";
  for (const auto& [name, value] : env) command += " " + name + "=" + quoted_for_shell(value);
  command += " bash --norc --noprofile -i";
  tmux({"-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "40", "-s", "main", command});
  pane_tty_ = tmux({"display-message", "-p", "-t", "main", "#{pane_tty}"});
  while (!pane_tty_.empty() && pane_tty_.back() == '\n') pane_tty_.pop_back();
  // Without a tty the prompt wait is skipped, so a failed start doesn't cost the full time limit.
  started_ = !pane_tty_.empty() && wait_for(kShellPrompt);
}

TmuxTerminal::~TmuxTerminal() { tmux({"kill-server"}); }

std::string TmuxTerminal::tmux(const std::vector<std::string>& args) {
  ProgramOptions options;
  options.args = {"-L", socket_};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.time_limit_s = 20;
  return run_program("/usr/bin/tmux", "", options).out;
}

void TmuxTerminal::type(const std::string& text) { tmux({"send-keys", "-t", "main", "-l", escaped(text)}); }

void TmuxTerminal::press(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

std::string TmuxTerminal::screen(bool with_colours) {
  if (with_colours) return tmux({"capture-pane", "-p", "-e", "-t", "main"});
  return tmux({"capture-pane", "-p", "-t", "main"});
}

bool TmuxTerminal::wait_for(const std::string& text, int times) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  // Text already on the screen counts too; to await a repeat, pass a higher times.
  while (occurrences(screen(), text) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollEvery);
  }
  return true;
}

bool TmuxTerminal::wait_for_key_reading() {
  // O_NOCTTY keeps the pane's tty from becoming the test's own controlling terminal.
  const int fd = ::open(pane_tty_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  bool reading_keys = false;
  for (;;) {
    termios mode{};
    reading_keys = ::tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
    if (reading_keys || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(kPollEvery);
  }
  ::close(fd);
  return reading_keys;
}

int occurrences(const std::string& screen, const std::string& text) {
  int found = 0;
  // The search resumes after each hit, so overlaps don't count: "aa" occurs once in "aaa".
  for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + text.size())) ++found;
  return found;
}

}  // namespace testing_support
