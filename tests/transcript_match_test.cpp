/*
 * Checks how expected text with markers is compared with actual text, and how a difference is
 * reported. One parameterized test runs a table of text pairs with their verdicts; a second test
 * looks at the report, which is empty when the texts match.
 */
#include <gtest/gtest.h>

#include "support/transcript.h"

using testing_support::describe_transcript_mismatch;
using testing_support::transcript_matches;

namespace {

struct MatchCase {
  const char* expected;
  const char* actual;
  bool matches;
};

class TranscriptMarkers : public testing::TestWithParam<MatchCase> {};

TEST_P(TranscriptMarkers, MatchOnlyWhatTheyStandFor) {
  const MatchCase& one = GetParam();
  EXPECT_EQ(transcript_matches(one.expected, one.actual), one.matches)
      << "expected '" << one.expected << "' against '" << one.actual << "'";
}

// A number may have a sign, fraction and exponent but may not be missing. The any marker can stand
// for nothing, yet never reaches past its line end. An unknown marker is compared as plain text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptMarkers,
    testing::Values(MatchCase{"a\nb\n", "a\nb\n", true}, MatchCase{"a\nb\n", "a\nb", false},
                    MatchCase{"a\n", "a\n>>>", false},
                    MatchCase{"Level:{{number}}|", "Level:7895|", true},
                    MatchCase{"V:{{number}}KB", "V:-1.5e+06KB", true},
                    MatchCase{"V:{{number}}KB", "V:KB", false},
                    MatchCase{"V:{{number}}KB", "V:12xKB", false},
                    MatchCase{"x{{any}}y\n", "x anything y\n", true},
                    MatchCase{"x{{any}}y\n", "xy\n", true},
                    MatchCase{"x{{any}}\ny\n", "x one\ntwo\ny\n", false},
                    MatchCase{"{{other}}", "{{other}}", true}));

TEST(TranscriptMismatch, NamesTheFirstDifferingLine) {
  EXPECT_EQ(describe_transcript_mismatch("a\nb\n", "a\nb\n"), "");
  const std::string text = describe_transcript_mismatch("a\nb\nc\n", "a\nB\x01\nc\n");
  EXPECT_NE(text.find("line 2"), std::string::npos) << text;
  // The control byte and the newline must show up as visible escapes.
  EXPECT_NE(text.find("B\\x01\\n"), std::string::npos) << text;
}

}  // namespace
