/*
 * Checks how one whole number is read from the console, with and without a prompt. Each case feeds
 * a fixed input and compares the result, the value, the printed text and what is left to read. A
 * number that is accepted leaves the rest of its line waiting, while a refusal uses up the whole
 * line and leaves the caller's value alone.
 */
#include <gtest/gtest.h>

#include "interpreter/number_prompt.h"
#include "support/stream_capture.h"

using testing_support::ConsoleStreams;

namespace {

const std::string kNotANumber = "That answer was not a whole number; nothing was done.\n>>>";
const std::string kTooLarge = "That number is too large; nothing was done.\n>>>";

struct PromptCase {
  const char* input;
  bool read;
  int value;             // after the read; 99 is the value before it
  const char* rest;      // what the next read of the console still sees
  // A bare pointer, so the text it points to must outlive the case; the two messages above are
  // globals for that.
  const char* printed;   // after the prompt text
};

class PromptNumber : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptNumber, ReadsOneIntegerOrRefusesTheLine) {
  const PromptCase& one = GetParam();
  ConsoleStreams console(one.input);
  int value = 99;
  EXPECT_EQ(prompt_number("Speed: ", value), one.read);
  EXPECT_EQ(value, one.value);
  EXPECT_EQ(console.out(), std::string("Speed: ") + one.printed);
  EXPECT_EQ(console.rest(), one.rest);
}

// Blank lines and leading spaces are skipped, and a sign must touch its digits, so "- 5" is
// refused. The limits are those of int: -2147483648 is read, 2147483648 is one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptNumber,
    testing::Values(PromptCase{"50\n", true, 50, "\n", ""},
                    PromptCase{"\n  \n -7 1000\nnext\n", true, -7, " 1000\nnext\n", ""},
                    PromptCase{"+12abc\n", true, 12, "abc\n", ""},
                    PromptCase{"2147483647\n", true, 2147483647, "\n", ""},
                    PromptCase{"abc 5\nnext\n", false, 99, "next\n", kNotANumber.c_str()},
                    PromptCase{"-2147483648\n", true, -2147483648, "\n", ""},
                    PromptCase{"2147483648 5\nnext\n", false, 99, "next\n", kTooLarge.c_str()},
                    PromptCase{"-99999999999999999999\nnext\n", false, 99, "next\n", kTooLarge.c_str()},
                    PromptCase{"99999999999x\nnext\n", false, 99, "next\n", kTooLarge.c_str()},
                    PromptCase{"- 5\nnext\n", false, 99, "next\n", kNotANumber.c_str()}));

TEST(ReadWholeNumber, RefusesQuietlyAndKeepsTheNextLine) {
  ConsoleStreams console("x1\n3\n");
  int value = 99;
  EXPECT_FALSE(read_whole_number(value));
  EXPECT_EQ(value, 99);
  EXPECT_TRUE(read_whole_number(value));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(console.out(), "");
}

// At the end of input no answer can come: the program ends with code 0
// instead of acting on a value nobody typed.
TEST(ReadWholeNumberDeathTest, EndOfInputEndsTheProgramWithCodeZero) {
  // "junk" has no newline, so refusing it also runs into the end of input. Exit code 3 would mean
  // that prompt_number returned.
  for (const char* input : {"", "   \n\n", "junk"}) {
    EXPECT_EXIT(
        {
          ConsoleStreams console(input);
          int value = 0;
          prompt_number("Speed: ", value);
          std::exit(3);
        },
        testing::ExitedWithCode(0), "")
        << "input '" << input << "'";
  }
}

}  // namespace
