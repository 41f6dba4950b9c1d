// What the subcommands say when something is wrong, end to end on the built
// tarvik: every failure line names its real reason, usage errors come in
// the two-line form, and the options every command shares go anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace fs = std::filesystem;
using testing_support::ProgramRun;

namespace {

// Checks the wording of the program's messages by running it as a child process and comparing
// standard error and exit status. Failures that depend on a brick's state run against one
// simulator held by SharedSim, whose brick and directory a test prepares before its commands.
// Usage errors run with no brick listed, so status 2 there also shows that the arguments were
// judged before any search. Tests that need several bricks at once take them from "sim:" entries.
ProgramRun tarvik(const std::string& bricks, std::vector<std::string> args, const std::string& dir = "") {
  return testing_support::run_tarvik(bricks, std::move(args), dir);
}

// Labels a failed check with the command it came from: {"send", "1", "x"} becomes "send 1 x".
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// One brick for all the commands of a test, so a program started by one
// command is running for the next.
struct SharedSim {
  testing_support::SimProcess sim;
  std::string bricks;
  std::string dir = testing_support::make_temp_dir();
  // A fatal gtest assertion cannot be used in a constructor, so a simulator that fails to start
  // just leaves bricks empty. Tests must assert that it is not empty before they run a command.
  SharedSim() {
    if (sim.start(testing_support::tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--shared"}))
      bricks = "tcp:" + sim.first_line();
  }
  ~SharedSim() { fs::remove_all(dir); }
  // Commands run inside dir, so files a test creates there can be named without a path.
  ProgramRun run(std::vector<std::string> args) { return tarvik(bricks, std::move(args), dir); }
};

}  // namespace

TEST(ToolsMessages, EveryFailureOfEveryCommandSaysWhyAndNeverSuccess) {
  SharedSim s;
  ASSERT_FALSE(s.bricks.empty());
  // The setup makes the refusals below possible: Local.rxe ends up both here and on the brick, so
  // upload and download each meet an existing file, while "folder" and "plain" are a directory and
  // a file given where the other kind is needed.
  std::ofstream(s.dir + "/Local.rxe") << "program";
  fs::create_directory(s.dir + "/folder");
  std::ofstream(s.dir + "/plain") << "x";
  ASSERT_EQ(s.run({"upload", "Local.rxe"}).exit_code, 0);

  struct Case {
    std::vector<std::string> args;
    std::string reason;  // the end of the first line
  };
  // No row changes the brick or starts a program. The stop, send and receive rows count on that: a
  // successful run added above them would turn their expected failures into something else.
  const Case cases[] = {
      {{"info", "--brick", "nothing"}, "no brick named nothing (found: NXT ("},
      {{"list", "--brick", "nothing"}, "no brick named nothing"},
      {{"list", "Nope.rxe"}, ""},  // an empty list: no failure
      {{"upload", "Missing.rxe"}, "Missing.rxe: no such file"},
      {{"upload", "folder"}, "folder: is a directory"},
      {{"upload", "Local.rxe"}, "Local.rxe: a file of that name is on the brick (use --force)"},
      {{"download", "Nope.rxe"}, "Nope.rxe: no such file on the brick"},
      {{"download", "Nope*.rxe"}, "Nope*.rxe: no file on the brick matches"},
      {{"download", "Demo.rxe", "--to", "missing/"}, "missing/: no such directory"},
      {{"download", "Demo.rxe", "--to", "plain"}, "plain: not a directory"},
      {{"download", "Local.rxe"}, "Local.rxe: a local file of that name exists (use --force)"},
      {{"delete", "Nope.rxe"}, "Nope.rxe: no such file on the brick"},
      {{"run", "Missing"}, "Missing.rxe: no such program on the brick"},
      {{"stop"}, "no program is running on the brick"},
      {{"play", "Missing"}, "Missing.rso: no such sound file on the brick"},
      {{"send", "1", "hello"}, "box 1: no program is running on the brick"},
      {{"receive", "1"}, "box 1: no program is running on the brick"},
      {{"modules", "Nothing.mod"}, ""},  // an empty list: no failure
      {{"iomap", "Nothing", "0", "4"}, "Nothing.mod: no such module"},
      {{"iomap", "Command", "0", "65535"}, "Command.mod: its I/O map is "},
      {{"beep", "abc", "100"}, "abc is not a number (200 to 14000 Hz)"},
      {{"rename", "SixteenCharsLong"}, "SixteenCharsLong: a brick name is 1 to 15 printable characters"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = s.run(c.args);
    const std::string what = joined(c.args);
    // Stands before the skip below, so the rows without a reason are checked for this too. A
    // failure line reading "success" would mean that a status was printed which is not the real
    // cause.
    EXPECT_EQ(r.err.find("success"), std::string::npos) << what << ": " << r.err;
    if (c.reason.empty()) continue;
    // Only nonzero, because the table mixes failed requests (status 1) with usage errors (status
    // 2).
    EXPECT_NE(r.exit_code, 0) << what;
    std::istringstream lines(r.err);
    std::string first;
    // Only the first line is examined, since usage errors carry a second one that points to the
    // help.
    std::getline(lines, first);
    EXPECT_EQ(first.rfind("tarvik: " + c.args[0] + ": ", 0), 0u) << what << ": " << r.err;
    // Searched for anywhere in the line, because some reasons stop just before text that varies,
    // such as the size after "its I/O map is ".
    EXPECT_NE(first.find(c.reason), std::string::npos) << what << ": " << r.err;
  }
}

TEST(ToolsMessages, WithNoBrickEveryCommandSaysSo) {
  const std::string dir = testing_support::make_temp_dir();
  // The file to upload must exist, or upload could complain about the missing file and not about
  // the missing brick.
  std::ofstream(dir + "/Local.rxe") << "program";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"info"}, {"list"}, {"upload", "Local.rxe"}, {"download", "Demo.rxe"},
                                             {"delete", "Demo.rxe"}, {"run", "Demo"}, {"stop"}, {"play", "Click"},
                                             {"beep", "440", "10"}, {"send", "1", "x"}, {"receive", "1"},
                                             {"rename", "Robo"}, {"modules"}, {"iomap", "Sound", "0", "4"}}) {
    const ProgramRun r = tarvik("", args, dir);
    EXPECT_EQ(r.exit_code, 1) << joined(args);
    // Only the end is compared, as lines explaining why a place could not be searched may come
    // first.
    EXPECT_TRUE(r.err.ends_with("tarvik: " + args[0] + ": no brick found\n")) << joined(args) << ": " << r.err;
    EXPECT_EQ(r.err.find("success"), std::string::npos) << joined(args) << ": " << r.err;
  }
  fs::remove_all(dir);
}

TEST(ToolsMessages, SendConfirmsLikeUploadUnlessQuiet) {
  SharedSim s;
  ASSERT_FALSE(s.bricks.empty());
  // Echo has to be running, because send is refused while no program runs on the brick.
  ASSERT_EQ(s.run({"run", "Echo"}).exit_code, 0);
  ProgramRun r = s.run({"send", "2", "hello brick"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The count is that of the text alone: "hello brick" is 5 + 1 + 5 = 11 bytes.
  EXPECT_EQ(r.out, "sent to box 2 (11 bytes)\n");
  r = s.run({"--quiet", "send", "2", "again"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(ToolsCommandLine, SharedOptionsGoBeforeOrAfterTheCommandAndAreListed) {
  // beta is listed second, so a --brick that was ignored would show as alpha, the first brick
  // found, which a read takes by default.
  const std::string both = "sim:alpha sim:beta";
  for (const auto& args : std::vector<std::vector<std::string>>{{"--json", "--brick", "beta", "info"},
                                                                {"info", "--json", "--brick", "beta"},
                                                                {"--brick", "beta", "info", "--json"}}) {
    const ProgramRun r = tarvik(both, args);
    ASSERT_EQ(r.exit_code, 0) << joined(args) << ": " << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["name"], "beta") << joined(args);
  }
  EXPECT_EQ(tarvik("sim", {"--quiet", "delete", "Demo.rxe"}).out, "");
  // Tries the short form after the command. The exit status is checked as well, since a command
  // that failed would also print nothing on standard output.
  const ProgramRun after = tarvik("sim", {"delete", "Readings.rdt", "-q"});
  EXPECT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(after.out, "");

  const std::string help = tarvik("", {"--help"}).out;
  for (const char* option : {"--json", "--brick", "--quiet"}) EXPECT_NE(help.find(option), std::string::npos) << option;
  EXPECT_NE(tarvik("", {"info", "--help"}).out.find("--brick NAME, --quiet and --json"), std::string::npos);
}

// Compares the whole of standard error, so the reason, the allowed range and the final newline are
// all fixed. The second line names the command's own help, except for an unknown command, which
// has none and is sent to the general help.
TEST(ToolsCommandLine, UsageErrorsAreTheErrorThenWhereToLook) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"beep", "abc", "100"}, "tarvik: beep: abc is not a number (200 to 14000 Hz)\nTry 'tarvik beep --help'.\n"},
      {{"beep", "440", "0"}, "tarvik: beep: 0 is out of range (1 to 65535 ms)\nTry 'tarvik beep --help'.\n"},
      {{"send", "11", "x"}, "tarvik: send: 11 is out of range (1 to 10)\nTry 'tarvik send --help'.\n"},
      {{"receive", "1", "--wait", "soon"}, "tarvik: receive: soon is not a number (0 to 86400 s)\nTry 'tarvik receive --help'.\n"},
      {{"iomap", "Sound", "1.5", "4"}, "tarvik: iomap: 1.5 is not a whole number (0 to 65535 bytes)\nTry 'tarvik iomap --help'.\n"},
      {{"info", "--bogus"}, "tarvik: info: no such option: --bogus\nTry 'tarvik info --help'.\n"},
      {{"stop", "now"}, "tarvik: stop: more arguments than it takes: now\nTry 'tarvik stop --help'.\n"},
      {{"upload"}, "tarvik: upload: FILE is required\nTry 'tarvik upload --help'.\n"},
      {{"frobnicate"}, "tarvik: no such option or command: frobnicate\nTry 'tarvik --help'.\n"},
      {{"help", "frobnicate"}, "tarvik: help: frobnicate: no such command\nTry 'tarvik --help'.\n"},
  };
  for (const auto& [args, expected] : cases) {
    const ProgramRun r = tarvik("", args);
    EXPECT_EQ(r.exit_code, 2) << joined(args);
    EXPECT_EQ(r.err, expected) << joined(args);
  }
}

// With equal names only the number at the end of the resource name differs, so the message lists
// resource names instead of brick names.
TEST(ToolsBuiltInBrick, BricksOfOneNameAreToldApartByResourceName) {
  const std::string twins = "sim:alpha sim:alpha";
  ProgramRun r = tarvik(twins, {"run", "Demo"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "tarvik: run: several bricks are named alpha: SIM::alpha::0, SIM::alpha::1; --brick takes one of these "
            "resource names\nTry 'tarvik run --help'.\n");
  // An exact name normally wins over partial matches, but here it fits both bricks, so the change
  // is still refused.
  r = tarvik(twins, {"run", "Demo", "--brick", "alpha"});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // The full resource name fits one brick only, which makes the change allowed.
  r = tarvik(twins, {"run", "Demo", "--brick", "SIM::alpha::1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "started Demo.rxe\n");
}
