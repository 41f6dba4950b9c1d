#include "interpreter/number_prompt.h"

#include <cstdlib>
#include <iostream>
#include <limits>

void end_at_input_end() {
  std::cout.flush();
  std::exit(0);
}

bool read_whole_number(int& value) {
  int typed = 0;
  if (std::cin >> typed) {
    value = typed;
    return true;
  }
  // Failing at the end of input, before anything but blanks, means no answer
  // will ever come; anything else was a bad answer on a line of its own.
  if (std::cin.eof()) end_at_input_end();
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  if (std::cin.eof()) end_at_input_end();
  return false;
}

bool read_number(int& value) {
  if (read_whole_number(value)) return true;
  std::cout << "That answer was not a whole number; nothing was done." << std::endl;
  std::cout << ">>>" << std::flush;
  return false;
}

bool prompt_number(const char* text, int& value) {
  std::cout << text << std::flush;
  return read_number(value);
}
