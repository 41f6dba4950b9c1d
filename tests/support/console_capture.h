// In-process command tests: the console's record starts afresh, and the
// console's standard streams read from and write to strings.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "interpreter/command_table.h"
#include "session/console_state.h"

namespace testing_support {

class ConsoleCapture {
 public:
  // routines: what the console's own commands call (by default, nothing shown).
  explicit ConsoleCapture(ConsoleRoutines* routines = nullptr)
      : routines_(routines ? routines : &nothing_shown_),
        old_in_(std::cin.rdbuf(in_.rdbuf())),
        old_out_(std::cout.rdbuf(out_.rdbuf())) {
    console_state = ConsoleState{};
  }
  ~ConsoleCapture() {
    std::cin.rdbuf(old_in_);
    std::cout.rdbuf(old_out_);
    link_close(console_state.link);
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // Runs one command line with the given answers waiting on standard input;
  // returns what it printed.
  std::string run(const std::string& line, const std::string& answers = "") {
    in_.str(answers);
    in_.clear();
    out_.str("");
    run_command(line, *routines_);
    return out_.str();
  }

  // How much of the answers the command read.
  std::streamoff consumed() { return in_.tellg(); }

 private:
  ConsoleRoutines nothing_shown_;
  ConsoleRoutines* routines_;
  std::istringstream in_;
  std::ostringstream out_;
  std::streambuf* old_in_;
  std::streambuf* old_out_;
};

}  // namespace testing_support
