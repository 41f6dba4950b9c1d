#include "console/line_editor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <histedit.h>
#include <iostream>
#include <memory>
#include <streambuf>
#include <utility>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/command_completion.h"
#include "console/command_history.h"
#include "console/console_input.h"
#include "console/unfinished_line.h"
#include "interpreter/stop_motors.h"
#include "interpreter/terminal_restore.h"
#include "protocol/visible_text.h"

namespace {

enum class LineKind { command, answer };

// libedit asks for its prompt through a function; it is the text the
// console had already written on the line, so that a redraw shows it again.
std::string current_prompt;
char* prompt_of(EditLine*) { return current_prompt.data(); }

unsigned char complete_at_cursor(EditLine* editor, int);

// A resize while a line is read: the reader's wait ends (EINTR) and the
// editor takes the new width before it shows the line again.
volatile std::sig_atomic_t resized = 0;
extern "C" void note_resize(int) { resized = 1; }

// While a line is read: resizes are watched, and only then (as libedit's
// own handling did), so that elsewhere a resize interrupts no wait; and
// Ctrl-Z knows the editor's mode is on.
class ReadingLine {
 public:
  ReadingLine() {
    struct sigaction watching{};
    watching.sa_handler = note_resize;
    sigemptyset(&watching.sa_mask);
    watching.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGWINCH, &watching, &before_) == 0;
    note_line_editing(true);
  }
  ~ReadingLine() {
    note_line_editing(false);
    if (installed_) ::sigaction(SIGWINCH, &before_, nullptr);
  }
  ReadingLine(const ReadingLine&) = delete;
  ReadingLine& operator=(const ReadingLine&) = delete;

 private:
  struct sigaction before_ {};
  bool installed_ = false;
};

// Ctrl-C reaches the editor as a signal, never as a key (the terminal keeps
// ISIG): with a line partly typed at ">>>" the reader hands the editor this
// key instead, which ends the line unused.
constexpr wchar_t kInterruptKey = L'\003';
bool line_discarded = false;

// Whether a Ctrl-C now discards the line rather than leaving the program.
bool discards_on_interrupt(EditLine* editor) {
  void* at_prompt = nullptr;
  if (el_get(editor, EL_CLIENTDATA, &at_prompt) != 0 || !at_prompt) return false;
  const LineInfo* line = el_line(editor);
  return line->lastchar > line->buffer;
}

// Reads one character for the editor as libedit's own reader would, but the
// wait is the console's: the brick is kept awake meanwhile, and a stop
// signal (Ctrl-C at ">>>" or at a question) leaves the program at once.
int read_char_waiting(EditLine* editor, wchar_t* out) {
  std::mbstate_t state{};
  for (;;) {
    bool interrupted = false;
    if (!wait_for_input(STDIN_FILENO, discards_on_interrupt(editor) ? &interrupted : nullptr)) {
      if (interrupted) {
        *out = kInterruptKey;
        return 1;
      }
      if (resized) {
        resized = 0;
        el_resize(editor);
      }
      el_set(editor, EL_REFRESH);  // after fg or a resize the line is shown again
      continue;
    }
    char byte = 0;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      *out = L'\0';
      return static_cast<int>(got);  // 0 at the end of input, -1 on an error
    }
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, &byte, 1, &state);
    if (used == static_cast<std::size_t>(-2)) continue;  // more bytes of the same character
    if (used == static_cast<std::size_t>(-1)) {
      state = std::mbstate_t{};
      wide = static_cast<unsigned char>(byte);  // not in the locale's encoding: the byte itself
    }
    *out = wide;
    return 1;
  }
}

// libedit's emacs keys, less those that prompt or repeat: the extended
// command (Esc x, Meta-x, and the byte 0xD8 that is Meta-X) reads a line of
// libedit commands and runs it, and the argument keys (Esc 0 to 9) repeat
// the next key up to millions of times. Bytes from 0x80 up are letters in
// Latin-1 and the characters of UTF-8 text: they insert themselves instead
// of acting as Meta keys. What is left are the keys the README names and
// moves and deletions within the line.
void bind_the_console_keys(EditLine* editor) {
  for (wchar_t c = 0x80; c <= 0xff; ++c) {
    const wchar_t key[] = {c, L'\0'};
    el_wset(editor, EL_BIND, key, L"ed-insert", nullptr);
  }
  for (const wchar_t* key : {L"\033x", L"\033X"}) el_wset(editor, EL_BIND, key, L"ed-unassigned", nullptr);
  for (wchar_t digit = L'0'; digit <= L'9'; ++digit) {
    const wchar_t key[] = {L'\033', digit, L'\0'};
    el_wset(editor, EL_BIND, key, L"ed-unassigned", nullptr);
  }
}

// Ctrl-C on a partly typed line, as shells do: the motors get their stop as
// at any Ctrl-C at ">>>", "^C" ends the line on the screen, and the command
// loop gets an empty line, which shows a fresh ">>>".
unsigned char discard_line(EditLine* editor, int) {
  stop_all_motors();
  const LineInfo* line = el_line(editor);
  el_cursor(editor, static_cast<int>(line->lastchar - line->cursor));
  el_set(editor, EL_REFRESH);
  std::fputs("^C\n", stdout);
  std::fflush(stdout);
  line_discarded = true;
  return CC_NEWLINE;
}

// One libedit editor: the one at ">>>" has the history and Tab completion;
// the answers to questions get their own, with neither.
class Editor {
 public:
  Editor(const char* program, CommandHistory* history) {
    editor_ = el_init(program, stdin, stdout, stderr);
    if (!editor_) return;
    el_set(editor_, EL_EDITOR, "emacs");
    // Not libedit's own signal handling (EL_SIGNAL): it hands every signal
    // on with kill(0, ...), to the whole process group, so a SIGTERM meant
    // for the console would also end the script that started it. The
    // console's handlers do that work: the mode around Ctrl-Z
    // (suspend_and_resume), a resize (ReadingLine), the way out
    // (restore_terminal).
    el_set(editor_, EL_PROMPT, prompt_of);
    el_set(editor_, EL_GETCFN, read_char_waiting);
    if (history) {
      el_set(editor_, EL_CLIENTDATA, this);  // the editor at ">>>"
      el_set(editor_, EL_ADDFN, "tarvik-discard", "Discard the line", discard_line);
      el_set(editor_, EL_BIND, "^C", "tarvik-discard", nullptr);
      el_set(editor_, EL_HIST, ::history, static_cast<History*>(history->handle()));
      el_set(editor_, EL_ADDFN, "tarvik-complete", "Complete a command name", complete_at_cursor);
      el_set(editor_, EL_BIND, "^I", "tarvik-complete", nullptr);
    }
    // No ~/.editrc: it could bind the keys taken away above again.
    bind_the_console_keys(editor_);
  }
  ~Editor() {
    if (editor_) el_end(editor_);
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  bool ready() const { return editor_ != nullptr; }

  // False at the end of input.
  bool read(std::string& line) {
    if (!editor_) return false;
    int count = 0;
    const ReadingLine reading;
    const char* got = el_gets(editor_, &count);
    if (!got || count <= 0) return false;
    line.assign(got, static_cast<std::size_t>(count));
    return true;
  }

 private:
  EditLine* editor_ = nullptr;
};

int terminal_columns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

// The editor draws its prompt from the start of the row, so the text the
// console left there becomes the prompt and the cursor goes back under its
// first character; a text that wrapped keeps only its last row.
void take_over_unfinished_line() {
  std::cout.flush();
  std::string shown = unfinished_line();
  for (const char c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      shown.clear();  // a colour or cursor sequence: nothing a prompt can copy
      break;
    }
  }
  const std::size_t columns = static_cast<std::size_t>(terminal_columns());
  shown.erase(0, shown.size() - shown.size() % columns);
  current_prompt = shown;
  if (!shown.empty()) {
    std::fputs("\r", stdout);
    std::fflush(stdout);
  }
}

struct LineEditing {
  CommandHistory history{history_file_path()};
  Editor at_prompt{"tarvik", &history};
  Editor at_question{"tarvik", nullptr};
  LineKind reading = LineKind::answer;
  bool history_failed = false;
};

LineEditing* editing = nullptr;

unsigned char complete_at_cursor(EditLine* editor, int) {
  const LineInfo* info = el_line(editor);
  const std::string typed(info->buffer, static_cast<std::size_t>(info->cursor - info->buffer));
  const Completion completion = complete_command(typed);
  if (completion.text != typed) {
    el_deletestr(editor, static_cast<int>(typed.size()));
    el_insertstr(editor, completion.text.c_str());
    return CC_REFRESH;
  }
  if (completion.choices.empty()) return CC_ERROR;  // a beep: nothing starts so
  std::fputs("\n", stdout);
  for (const std::string& choice : completion.choices) std::fprintf(stdout, "%s  ", choice.c_str());
  std::fputs("\n", stdout);
  return CC_REDISPLAY;
}

// std::cin's buffer on a terminal: one edited line at a time, line end
// included, as the terminal's own line mode delivered them.
class EditedInput : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    take_over_unfinished_line();
    const bool at_prompt = editing->reading == LineKind::command;
    if (!(at_prompt ? editing->at_prompt : editing->at_question).read(line_)) {
      std::cout << '\n' << std::flush;  // after the editor's "^D": the shell's next line starts clean
      return traits_type::eof();
    }
    unfinished_line_ended();
    if (std::exchange(line_discarded, false)) line_ = "\n";
    if (at_prompt) keep_in_history();
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  void keep_in_history() {
    std::string_view typed = line_;
    if (!typed.empty() && typed.back() == '\n') typed.remove_suffix(1);
    if (editing->history.add(typed) || editing->history_failed) return;
    editing->history_failed = true;  // said once; the console goes on without it
    std::fprintf(stderr, "tarvik: cannot write the command history to %s: %s\n",
                 wire::visible_text(history_file_path()).c_str(), editing->history.why_not_saved().c_str());
  }
  std::string line_;
};

}  // namespace

void start_line_editing() {
  // A terminal on standard output alone still gets its last line ended at the end of input.
  follow_unfinished_line();
  if (editing || ::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) return;
  // Both live to the end of the program: std::cin may be read by exit paths.
  auto* made = new LineEditing;
  if (!made->at_prompt.ready() || !made->at_question.ready()) {
    delete made;  // no editor (no memory, no terminal description): plain lines as before
    return;
  }
  editing = made;
  std::cin.rdbuf(new EditedInput);
  if (const std::string& refusal = made->history.refusal(); !refusal.empty())
    std::fprintf(stderr, "tarvik: cannot read the command history %s (%s); it is left as it is and this run's lines are not kept\n",
                 wire::visible_text(history_file_path()).c_str(), refusal.c_str());
}

bool read_command_line(std::string& line) {
  if (editing) editing->reading = LineKind::command;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (editing) editing->reading = LineKind::answer;
  return got;
}
