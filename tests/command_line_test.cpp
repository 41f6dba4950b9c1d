// Both programs' command lines: help and version on standard output with
// status 0, a bad option refused on standard error (with the usage, or a
// hint to it) and status 2; and their manual pages render without a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

using namespace testing_support;

namespace {

struct Program {
  const char* name;
  std::string path;
  const char* usage_mark;      // a piece of text only its usage has
  const char* bad_usage_mark;  // what a bad command line gets after the reason
};

std::vector<Program> programs() {
  return {{"tarvik", tarvik_path(), "Usage: tarvik", "\nTry 'tarvik --help'.\n"},
          {"tarvik-sim", tarvik_sim_path(), "usage: tarvik-sim", "Try 'tarvik-sim --help'."}};
}

ProgramRun run_with(const std::string& path, std::vector<std::string> args) {
  ProgramOptions options;
  options.args = std::move(args);
  options.env = {{"TARVIK_BRICKS", "sim"}};
  options.time_limit_s = 20;
  return run_program(path, "", options);
}

TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
  for (const Program& program : programs()) {
    for (const char* flag : {"--help", "-h"}) {
      const ProgramRun run = run_with(program.path, {flag});
      EXPECT_EQ(run.exit_code, 0) << program.name << " " << flag;
      EXPECT_NE(run.out.find(program.usage_mark), std::string::npos) << program.name << " " << flag << ": " << run.out;
      EXPECT_NE(run.out.find("--version"), std::string::npos) << program.name;
      EXPECT_EQ(run.err, "") << program.name;
      // The console must not have started.
      EXPECT_EQ(run.out.find("Welcome to Tarvik"), std::string::npos) << program.name;
    }
  }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  for (const Program& program : programs()) {
    const ProgramRun run = run_with(program.path, {"--version"});
    EXPECT_EQ(run.exit_code, 0) << program.name;
    EXPECT_EQ(run.out, std::string(program.name) + " " + TARVIK_VERSION + "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(CommandLine, BadOptionIsRefusedOnStandardErrorWithStatusTwo) {
  for (const Program& program : programs()) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"-x"}}) {
      const ProgramRun run = run_with(program.path, args);
      EXPECT_EQ(run.exit_code, 2) << program.name << " " << args.back();
      EXPECT_EQ(run.out, "") << program.name;
      EXPECT_NE(run.err.find(args.back()), std::string::npos) << program.name << ": " << run.err;
      EXPECT_NE(run.err.find(program.bad_usage_mark), std::string::npos) << program.name << ": " << run.err;
    }
  }
}

TEST(CommandLine, NoArgumentsStillStartsTheConsole) {
  const ProgramRun run = run_program(tarvik_path(), "3\n", {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("                         Welcome to Tarvik", 0), 0u) << run.out;
}

// The path stays the first line of standard output, for scripts; standard
// error says what to do with it. SIGINT after two seconds ends the brick.
TEST(CommandLine, SimOnAPseudoTerminalSaysHowToConnect) {
  ProgramOptions options;
  options.args = {"--preserve-status", "-s", "INT", "2", tarvik_sim_path(), "--pty"};
  const ProgramRun run = run_program("/usr/bin/timeout", "", options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(run.out.starts_with("/dev/pts/")) << run.out;
  const std::string path = run.out.substr(0, run.out.find('\n'));
  EXPECT_NE(run.err.find("TARVIK_BRICKS=serial:" + path + "\n"), std::string::npos) << run.err;
}

// man renders the page from the build (it carries the version) with groff's
// warnings on; any warning lands on standard error.
TEST(ManualPages, RenderWithoutWarnings) {
  for (const char* page : {"tarvik.1", "tarvik-sim.1"}) {
    ProgramOptions options;
    options.args = {"--warnings", "-l", std::string(TARVIK_BUILD_DIR) + "/man/" + page};
    options.env = {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}, {"LC_ALL", "C.UTF-8"}};
    options.time_limit_s = 30;
    const ProgramRun run = run_program("/usr/bin/man", "", options);
    EXPECT_EQ(run.exit_code, 0) << page << ": " << run.err;
    EXPECT_EQ(run.err, "") << page;
    EXPECT_NE(run.out.find("NAME"), std::string::npos) << page;
    EXPECT_NE(run.out.find(std::string("tarvik ") + TARVIK_VERSION), std::string::npos) << page << run.out;
    EXPECT_NE(run.out.find("EXIT STATUS"), std::string::npos) << page;
  }
}

}  // namespace
