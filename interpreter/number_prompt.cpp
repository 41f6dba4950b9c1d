#include "interpreter/number_prompt.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "interpreter/program_exit.h"

void end_at_input_end() { leave_program(0); }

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
  // The line end stays, as after a good answer: after the last role answer
  // the command loop reads it as the empty line that shows the first ">>>".
  for (int next = std::cin.peek(); next != '\n'; next = std::cin.peek()) {
    if (next == std::char_traits<char>::eof()) end_at_input_end();
    std::cin.get();
  }
  return false;
}

bool read_number(int& value) {
  if (read_whole_number(value)) return true;
  std::cin.get();  // the line end: this refusal prints its own prompt
  std::cout << "That answer was not a whole number; nothing was done." << std::endl;
  std::cout << ">>>" << std::flush;
  return false;
}

bool prompt_number(const char* text, int& value) {
  std::cout << text << std::flush;
  return read_number(value);
}
