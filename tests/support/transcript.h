// Transcript cases for end-to-end runs of build/tarvik, kept as text files in
// tests/transcripts/:
//   NAME.in   the bytes fed to standard input, exactly as stored
//   NAME.out  the whole expected standard output; two markers stand for text
//             that changes from run to run:
//               {{number}}  one decimal number (sign, fraction, exponent allowed)
//               {{any}}     any text up to the end of its line, possibly none
//   NAME.env  optional, one setting a line on top of TARVIK_BRICKS=sim:
//               KEY=VALUE sets (an empty VALUE sets it empty), -KEY removes,
//               blank lines and lines starting with # are skipped
// The program must end with exit code 0 and match NAME.out as a whole.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct TranscriptCase {
  std::string name;
  std::string input;
  std::string expected_out;
  std::map<std::string, std::string> env;
  std::vector<std::string> unset_env;
};

// Names the case in test failure messages.
void PrintTo(const TranscriptCase& one, std::ostream* out);

// Every case in the folder (every NAME.in with a NAME.out), sorted by name.
std::vector<TranscriptCase> load_transcript_cases(const std::string& folder);

// True when actual matches the expected text with its markers.
bool transcript_matches(const std::string& expected, const std::string& actual);

// Where the two first part (1-based line number and both lines, escaped), or
// an empty text when they match.
std::string describe_transcript_mismatch(const std::string& expected, const std::string& actual);

// Shows control and non-ASCII bytes as \xNN, line ends as \n.
std::string escape_bytes(const std::string& text);

}  // namespace testing_support
