#include "interpreter/number_prompt.h"

#include <cstdlib>
#include <iostream>
#include <limits>

namespace {

void end_of_input() {
  std::cout.flush();
  std::exit(0);
}

}  // namespace

bool read_number(int& value) {
  int typed = 0;
  if (std::cin >> typed) {
    value = typed;
    return true;
  }
  if (std::cin.eof()) end_of_input();
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  if (std::cin.eof()) end_of_input();
  std::cout << "That answer was not a whole number; nothing was done." << std::endl;
  std::cout << ">>>" << std::flush;
  return false;
}

bool prompt_number(const char* text, int& value) {
  std::cout << text << std::flush;
  return read_number(value);
}
