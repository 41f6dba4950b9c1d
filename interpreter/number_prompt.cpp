#include "interpreter/number_prompt.h"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

#include "interpreter/program_exit.h"

namespace {

enum class Answer { whole, not_whole, too_large };

// Reads one integer into value. A number outside the range of int is told
// apart from other bad answers: the stream then holds INT_MAX or INT_MIN.
Answer read_answer(int& value) {
  int typed = 0;
  if (std::cin >> typed) {
    value = typed;
    return Answer::whole;
  }
  // Failing at the end of input, before anything but blanks, means no answer
  // will ever come; anything else was a bad answer on a line of its own.
  if (std::cin.eof()) end_at_input_end();
  const Answer answer = typed == INT_MAX || typed == INT_MIN ? Answer::too_large : Answer::not_whole;
  std::cin.clear();
  // The line end stays, as after a good answer: after the last role answer
  // the command loop reads it as the empty line that shows the first ">>>".
  for (int next = std::cin.peek(); next != '\n'; next = std::cin.peek()) {
    if (next == std::char_traits<char>::eof()) end_at_input_end();
    std::cin.get();
  }
  return answer;
}

}  // namespace

// On a terminal the shell's prompt must not land on the question: the
// console ends a line left unfinished as the program exits.
void end_at_input_end() { leave_program(0); }

bool read_whole_number(int& value) { return read_answer(value) == Answer::whole; }

bool read_number(int& value) {
  const Answer answer = read_answer(value);
  if (answer == Answer::whole) return true;
  std::cin.get();  // the line end: this refusal prints its own prompt
  if (answer == Answer::too_large) {
    std::cout << "That number is too large; nothing was done." << std::endl;
  } else {
    std::cout << "That answer was not a whole number; nothing was done." << std::endl;
  }
  std::cout << ">>>" << std::flush;
  return false;
}

bool prompt_number(const char* text, int& value) {
  std::cout << text << std::flush;
  return read_number(value);
}
