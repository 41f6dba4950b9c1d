// Runs every case in tests/transcripts/ through build/tarvik (see
// support/transcript.h for the file format). Adding a case needs no change here.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/run_program.h"
#include "support/transcript.h"

using namespace testing_support;

namespace {

const std::vector<TranscriptCase>& all_cases() {
  static const std::vector<TranscriptCase> cases =
      load_transcript_cases(std::string(TARVIK_SOURCE_DIR) + "/tests/transcripts");
  return cases;
}

std::string test_name(const testing::TestParamInfo<TranscriptCase>& info) {
  std::string name;
  for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The output of a failing case lands beside the build, for a diff by hand.
void keep_actual_output(const std::string& name, const std::string& out) {
  const std::string folder = std::string(TARVIK_BUILD_DIR) + "/transcripts-actual";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + name + ".out", std::ios::binary) << out;
}

class Transcript : public testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, MatchesWholeOutputAndEndsWithCodeZero) {
  const TranscriptCase& one = GetParam();
  ProgramOptions options;
  options.env = one.env;
  options.unset_env = one.unset_env;
  options.working_dir = make_temp_dir();  // commands that write files keep them out of the tree
  const ProgramRun run = run_program(tarvik_path(), one.input, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << "stderr: " << run.err;
  const std::string mismatch = describe_transcript_mismatch(one.expected_out, run.out);
  if (!mismatch.empty()) keep_actual_output(one.name, run.out);
  EXPECT_TRUE(mismatch.empty()) << one.name << ": " << mismatch << "\n(whole output kept in "
                                << TARVIK_BUILD_DIR << "/transcripts-actual/" << one.name << ".out)";
  std::filesystem::remove_all(options.working_dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, Transcript, testing::ValuesIn(all_cases()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Transcript);

}  // namespace
