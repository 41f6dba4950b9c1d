#include "console/unfinished_line.h"

#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace {

// Passes everything on to std::cout's own buffer and keeps a copy of the
// current line. A line of the console is short; a runaway one is cut, as
// only its end can matter to a prompt.
class LineFollower : public std::streambuf {
 public:
  explicit LineFollower(std::streambuf* target) : target_(target) {}
  const std::string& line() const { return line_; }
  void forget() { line_.clear(); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    note(traits_type::to_char_type(c));
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) note(text[i]);
    return target_->sputn(text, count);
  }
  int sync() override { return target_->pubsync(); }

 private:
  static constexpr std::size_t kKept = 4096;
  void note(char c) {
    if (c == '\n' || c == '\r') {
      line_.clear();
    } else if (line_.size() < kKept) {
      line_ += c;
    }
  }
  std::streambuf* target_;
  std::string line_;
};

LineFollower* follower = nullptr;
const std::string kNothing;

}  // namespace

void follow_unfinished_line() {
  if (follower || ::isatty(STDOUT_FILENO) != 1) return;
  // Lives as long as std::cout may be written to, exit handlers included.
  follower = new LineFollower(std::cout.rdbuf());
  std::cout.rdbuf(follower);
  // Every way out by exit() (the end of input at a question included) ends the line.
  std::atexit(end_unfinished_line);
}

const std::string& unfinished_line() { return follower ? follower->line() : kNothing; }

void unfinished_line_ended() {
  if (follower) follower->forget();
}

void end_unfinished_line() {
  if (!unfinished_line().empty()) std::cout << '\n';
  std::cout.flush();
}
