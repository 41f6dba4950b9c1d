// Points std::cin at a fixed text and std::cout at a string for one test,
// so console routines can be run in-process.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace testing_support {

class ConsoleStreams {
 public:
  explicit ConsoleStreams(const std::string& input = "") : input_(input) {
    old_in_ = std::cin.rdbuf(input_.rdbuf());
    old_out_ = std::cout.rdbuf(output_.rdbuf());
    std::cin.clear();
  }
  ~ConsoleStreams() {
    std::cin.rdbuf(old_in_);
    std::cout.rdbuf(old_out_);
    std::cin.clear();
  }
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;

  std::string out() const { return output_.str(); }
  // What standard input still holds.
  std::string rest() {
    std::string left;
    std::getline(std::cin, left, '\0');
    return left;
  }

 private:
  std::istringstream input_;
  std::ostringstream output_;
  std::streambuf* old_in_ = nullptr;
  std::streambuf* old_out_ = nullptr;
};

}  // namespace testing_support
