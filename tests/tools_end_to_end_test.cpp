// The subcommands end to end: the built tarvik against a simulated brick on
// each medium (tarvik-sim on a pseudo-terminal and over TCP, and the brick
// built into tarvik), with real standard output, error and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"

using testing_support::ProgramRun;
using testing_support::SimProcess;

namespace fs = std::filesystem;

namespace {

// Runs the command-line program as a child process and compares its exit status, standard output
// and standard error with what a user should see. The parameterised fixture starts a simulator for
// each test and points successive commands at it, so what one command changes (a file, the running
// program, the brick's name) is there for the next to find. The remaining tests name built-in
// bricks through "sim:" entries, or list no brick to show that arguments are judged before a
// search. Status 0 is success, 1 a request that failed, 2 wrong usage or an ambiguous choice of
// brick.
ProgramRun tarvik(const std::string& bricks, std::vector<std::string> args, const std::string& dir = "") {
  return testing_support::run_tarvik(bricks, std::move(args), dir);
}

// Makes repeatable pseudo-random content with a linear congruential generator: the same size and
// seed give the same bytes. The content varies along the file, so pieces lost or swapped in a
// transfer show in the comparison, which a constant fill would hide. The unsigned arithmetic wraps
// by definition.
std::vector<uint8_t> file_of(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly; the lowest
    // one merely alternates.
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// Truncates a file already there, which the round-trip test uses to spoil a downloaded copy.
// Binary mode keeps the bytes from being translated as text.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each char is converted to uint8_t modulo 256, so bytes above 127 compare correctly even where
// char is signed.
std::vector<uint8_t> bytes_of(const std::string& path) {
  const std::string text = testing_support::read_file(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The parser throws on output that is not JSON, so tests usually assert the exit status first and
// show standard error instead of a parse exception.
nlohmann::json json_of(const ProgramRun& run) { return nlohmann::json::parse(run.out); }

// A tarvik-sim of the test's own, on a pseudo-terminal or TCP.
struct Medium {
  std::string name;
  std::vector<std::string> sim_args;
  std::string prefix;  // TARVIK_BRICKS entry before the first line tarvik-sim prints
};

class ToolsOnMedium : public ::testing::TestWithParam<Medium> {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test goes on without a simulator.
  void SetUp() override {
    ASSERT_TRUE(sim_.start(testing_support::tarvik_sim_path(), GetParam().sim_args));
    // The simulator's first line completes the entry. With --listen and port 0 the system picks a
    // free port, which can only be learned from that line.
    bricks_ = GetParam().prefix + sim_.first_line();
    dir_ = testing_support::make_temp_dir();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Uses the temporary directory as working directory, so relative names such as "Big.dat" or
  // "back" in the arguments refer to files the test made there.
  ProgramRun run(std::vector<std::string> args) { return tarvik(bricks_, std::move(args), dir_); }

  // Lives as long as the fixture object, that is, through one test. Tests therefore don't see each
  // other's files or names, while the commands within one test do.
  SimProcess sim_;
  std::string bricks_;
  std::string dir_;
};

}  // namespace

// The order of steps matters: the first upload creates the file that the second must refuse to
// overwrite, and the later list, download and delete steps rely on the forced upload having put it
// back whole.
TEST_P(ToolsOnMedium, FilesRoundTripByteForByteAndRefuseToOverwrite) {
  const std::vector<uint8_t> big = file_of(64 * 1024, 7);
  write_file(dir_ + "/Big.dat", big);

  ProgramRun r = run({"upload", "Big.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "uploaded Big.dat (65536 bytes)\n");
  r = run({"upload", "Big.dat"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: upload: Big.dat: a file of that name is on the brick (use --force)\n");
  EXPECT_EQ(run({"upload", "Big.dat", "--force", "--quiet"}).out, "");

  r = run({"list", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  bool listed = false;
  // Name and size must match in the same entry; 65536 is the 64 * 1024 bytes written above.
  for (const auto& f : json_of(r)) listed = listed || (f["name"] == "Big.dat" && f["size"] == 65536);
  EXPECT_TRUE(listed) << r.out;
  EXPECT_NE(run({"list", "*.dat"}).out.find("Big.dat"), std::string::npos);

  fs::create_directory(dir_ + "/back");
  r = run({"download", "Big.dat", "--to", "back"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(bytes_of(dir_ + "/back/Big.dat"), big);
  r = run({"download", "Big.dat", "--to", "back"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: download: Big.dat: a local file of that name exists (use --force)\n");
  // Spoils the local copy first, so a --force that reported success without writing would leave
  // three bytes and fail the comparison below.
  write_file(dir_ + "/back/Big.dat", {1, 2, 3});
  EXPECT_EQ(run({"download", "Big.dat", "--to", "back", "--force"}).exit_code, 0);
  EXPECT_EQ(bytes_of(dir_ + "/back/Big.dat"), big);
  EXPECT_EQ(fs::directory_iterator(dir_ + "/back") == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/back"), fs::directory_iterator()), 1);  // no temporary left

  EXPECT_EQ(run({"delete", "Big.dat"}).exit_code, 0);
  // Deleting again proves that the first delete really removed the file and did not just report
  // it.
  r = run({"delete", "Big.dat"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: delete: Big.dat: no such file on the brick\n");
}

// Follows a program's life on one brick: nothing running, Echo started, a message sent and read
// back, then stopped. The refusals before the start and after the stop use the same brick, so they
// show that the state changed and not just the wording.
TEST_P(ToolsOnMedium, ProgramsInfoAndMessagesThroughEcho) {
  ProgramRun r = run({"info", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nlohmann::json info = json_of(r);
  EXPECT_TRUE(info["running_program"].is_null());
  EXPECT_EQ(info["firmware"], "1.28");
  EXPECT_EQ(info["protocol"], "1.124");
  EXPECT_EQ(info["sleep_limit_ms"], 600000);
  EXPECT_GT(info["free_flash"].get<int>(), 0);
  EXPECT_GT(info["battery_mv"].get<int>(), 7000);

  r = run({"receive", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: receive: box 1: no program is running on the brick\n");
  ASSERT_EQ(run({"run", "Echo"}).exit_code, 0);
  EXPECT_EQ(json_of(run({"info", "--json"}))["running_program"], "Echo.rxe");
  EXPECT_NE(run({"info"}).out.find("running program:   Echo.rxe\n"), std::string::npos);

  ASSERT_EQ(run({"send", "3", "hello brick"}).exit_code, 0);
  // With --keep the message stays in the box, so the plain receive that follows gets the same
  // text. That one removes it, which leaves the box empty for the --wait case.
  r = run({"receive", "3", "--keep", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(json_of(r), (nlohmann::json{{"box", 3}, {"text", "hello brick"}}));
  r = run({"receive", "3"});
  EXPECT_EQ(r.out, "hello brick\n");
  r = run({"receive", "3", "--wait", "1"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: receive: box 3: no message came within 1 s\n");
  // The lower bound shows that the command really waited, with a tenth of a second of slack for
  // timing; the generous upper bound catches a hang without failing on a slow machine.
  EXPECT_GE(r.seconds, 0.9);
  EXPECT_LT(r.seconds, 10);

  EXPECT_EQ(run({"stop"}).exit_code, 0);
  r = run({"stop"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: stop: no program is running on the brick\n");
  // The name is given without an extension, and the message shows that run completes it to
  // Missing.rxe before looking.
  r = run({"run", "Missing"});
  EXPECT_EQ(r.err, "tarvik: run: Missing.rxe: no such program on the brick\n");
}

TEST_P(ToolsOnMedium, SoundModulesIoMapAndRename) {
  EXPECT_EQ(run({"beep", "440", "100"}).exit_code, 0);
  EXPECT_EQ(run({"play", "! Click"}).exit_code, 0);
  EXPECT_EQ(run({"play", "Missing.rso", "--loop"}).err, "tarvik: play: Missing.rso: no such sound file on the brick\n");

  ProgramRun r = run({"modules", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  bool command_module = false;
  // The id is compared as a number: 0x00010001 appears in the JSON as 65537.
  for (const auto& m : json_of(r)) command_module = command_module || (m["name"] == "Command.mod" && m["id"] == 0x00010001);
  EXPECT_TRUE(command_module) << r.out;
  r = run({"iomap", "Command", "0", "20"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Twenty bytes do not fit in one row of sixteen, so the dump must start at 0000 and go on with a
  // second row labelled 0010, the offset in hexadecimal.
  EXPECT_EQ(r.out.rfind("0000:", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n0010:"), std::string::npos) << r.out;
  EXPECT_EQ(run({"iomap", "Nothing", "0", "4"}).exit_code, 1);

  EXPECT_EQ(run({"rename", "Robo 7"}).exit_code, 0);
  EXPECT_EQ(json_of(run({"info", "--json"}))["name"], "Robo 7");
  // A match at position 0 means the line starts with the new name; the space after it rules out a
  // longer name.
  EXPECT_EQ(run({"bricks"}).out.rfind("Robo 7 ", 0), 0u);
}

// Runs each fixture test once per medium. The lambda makes the medium's name the test suffix, so
// it must be unique and hold only letters, digits and underscores, as in "/pty" and "/tcp".
INSTANTIATE_TEST_SUITE_P(Media, ToolsOnMedium,
                         ::testing::Values(Medium{"pty", {"--pty"}, "serial:"},
                                           Medium{"tcp", {"--listen", "127.0.0.1:0"}, "tcp:"}),
                         [](const auto& info) { return info.param.name; });

// The rows depend on the fresh brick: Demo.rxe can be run right after the row that deletes it, and
// stop fails although the row before started a program. The local directory, in contrast, is
// shared by all rows.
TEST(ToolsBuiltInBrick, EveryCommandAnswersOnAFreshBrick) {
  const testing_support::ScopedEnv fresh("TARVIK_SIM_FRESH", "1");  // each command on a new brick
  const std::string dir = testing_support::make_temp_dir();
  write_file(dir + "/Big.rdt", file_of(64 * 1024, 3));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    // Compared as a prefix, so a row can leave out the parts of the output it does not pin down.
    std::string out_start;
  };
  const Case cases[] = {
      {{"bricks"}, 0, "alpha "},
      {{"info"}, 0, "name:              alpha\n"},
      {{"list"}, 0, "Demo.rxe"},
      {{"upload", "Big.rdt"}, 0, "uploaded Big.rdt (65536 bytes)\n"},
      {{"upload", "Big.rdt", "--as", "Demo.rxe"}, 1, ""},
      {{"upload", "Big.rdt", "--as", "Demo.rxe", "--force"}, 0, "uploaded Demo.rxe"},
      {{"download", "Demo.rxe"}, 0, "downloaded Demo.rxe (1024 bytes)\n"},
      {{"delete", "Demo.rxe"}, 0, "deleted Demo.rxe\n"},
      {{"run", "Demo.rxe"}, 0, "started Demo.rxe\n"},
      {{"stop"}, 1, ""},
      {{"send", "1", "x"}, 1, ""},
      {{"receive", "10", "--keep"}, 1, ""},
      {{"beep", "200", "1"}, 0, ""},
      {{"modules", "Sound.mod"}, 0, "Sound.mod"},
      {{"rename", "beta"}, 0, "renamed the brick to beta\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = tarvik("sim:alpha", c.args, dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << c.args[0] << ": " << r.out;
    if (c.exit_code != 0) {
      EXPECT_EQ(r.err.rfind("tarvik: " + c.args[0] + ": ", 0), 0u) << r.err;
      // Exactly one newline: a failure of the request is a single line, unlike a usage error,
      // which adds a second line pointing to the help.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  fs::remove_all(dir);
}

TEST(ToolsBuiltInBrick, TwoBricksAreToldApartAndChangesNeverGuess) {
  const std::string both = "sim:alpha sim:beta";
  ProgramRun r = tarvik(both, {"bricks", "--json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json bricks = json_of(r);
  ASSERT_EQ(bricks.size(), 2u);
  EXPECT_EQ(bricks[0]["name"], "alpha");
  EXPECT_EQ(bricks[1]["name"], "beta");

  EXPECT_EQ(json_of(tarvik(both, {"info", "--json", "--brick", "beta"}))["name"], "beta");
  EXPECT_EQ(json_of(tarvik(both, {"--brick", "beta", "info", "--json"}))["name"], "beta");
  EXPECT_EQ(json_of(tarvik(both, {"info", "--json"}))["name"], "alpha");  // reading takes the first
  // Starting a program changes the brick, so with two candidates and no --brick it is refused with
  // status 2 and both are listed. The number ending a resource name is the brick's place in the
  // list, from 0.
  r = tarvik(both, {"run", "Demo"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("several bricks found: alpha (SIM::alpha::0), beta (SIM::beta::1)"), std::string::npos) << r.err;
  EXPECT_EQ(tarvik(both, {"run", "Demo", "--brick", "beta"}).exit_code, 0);
  r = tarvik(both, {"info", "--brick", "gamma"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no brick named gamma"), std::string::npos) << r.err;
  r = tarvik("", {"info"});
  EXPECT_EQ(r.exit_code, 1);
  // Each place searched says why first (USB, Bluetooth), one line each.
  EXPECT_TRUE(r.err.ends_with("\ntarvik: info: no brick found\n")) << r.err;
  EXPECT_NE(r.err.find("tarvik: USB"), std::string::npos) << r.err;
}

// Search order alphabet, beta, alpha: "alpha" is a part of an earlier brick's
// name, "alph" of two, "::2" of one resource name only.
TEST(ToolsBuiltInBrick, BrickOptionTakesTheExactNameElseTheFirstMatchForReads) {
  // The places in this list give SIM::alphabet::0, SIM::beta::1 and SIM::alpha::2, which is why
  // "::2" selects the last brick.
  const std::string three = "sim:alphabet sim:beta sim:alpha";
  struct Case {
    std::string wanted;
    std::string read_from;  // the brick `info` reads
    int change_status;      // what `run` does: only one candidate may be changed
  };
  const Case cases[] = {
      {"alpha", "alpha", 0},     // the exact name, not the earlier alphabet
      {"beta", "beta", 0},
      {"alph", "alphabet", 2},   // two match: a read takes the first found
      {"::2", "alpha", 0},       // a part of the resource name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--brick " + c.wanted);
    const ProgramRun read = tarvik(three, {"info", "--json", "--brick", c.wanted});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(json_of(read)["name"], c.read_from);
    const ProgramRun change = tarvik(three, {"run", "Demo", "--brick", c.wanted});
    EXPECT_EQ(change.exit_code, c.change_status) << change.err;
    if (c.change_status != 0) {
      // The text names alph literally because that is the only row with a nonzero change_status;
      // another such row would need its own expected text.
      EXPECT_NE(change.err.find("several bricks match alph: alphabet (SIM::alphabet::0), alpha (SIM::alpha::2); "),
                std::string::npos)
          << change.err;
    }
  }
}

TEST(ToolsCommandLine, BadUsageIsStatusTwoBeforeAnyBrickIsAsked) {
  // Each row breaks one rule: a box outside 1 to 10, a text too long to send, a tone below 200 Hz,
  // one --as name for two files, a name that is too long, a path or pattern where a plain name is
  // needed, or a missing or unknown word.
  const std::vector<std::vector<std::string>> cases = {
      {"send", "11", "x"},
      {"send", "1", std::string(59, 'x')},
      {"receive", "0"},
      {"beep", "100", "10"},
      {"upload", "a.rxe", "b.rxe", "--as", "c.rxe"},
      {"upload", "x", "--as", "SixteenCharsLong.rxe"},
      {"download", "../etc.rdt"},
      {"delete", "*.rxe"},
      {"rename", "SixteenCharsLong"},
      {"list", "a*b"},
      {"frobnicate"},
      {"upload"},
      {"help", "frobnicate"},
  };
  for (const auto& args : cases) {
    // No brick at all: a command that got as far as searching would say so with status 1.
    const ProgramRun r = tarvik("", args);
    EXPECT_EQ(r.exit_code, 2) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.rfind("tarvik: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "") << args[0];
  }
}

// Both ways of asking must print the same text and succeed with no brick present. The list is
// written out by hand, so a new command is covered only once it is added here.
TEST(ToolsCommandLine, HelpForEveryCommand) {
  for (const char* command : {"bricks", "info", "list", "upload", "download", "delete", "run", "stop", "play", "beep",
                              "send", "receive", "rename", "modules", "iomap"}) {
    const ProgramRun via_help = tarvik("", {"help", command});
    const ProgramRun via_option = tarvik("", {command, "--help"});
    EXPECT_EQ(via_help.exit_code, 0) << command;
    EXPECT_EQ(via_option.exit_code, 0) << command;
    EXPECT_EQ(via_help.out, via_option.out) << command;
    EXPECT_NE(via_help.out.find(command), std::string::npos) << via_help.out;
  }
  const ProgramRun all = tarvik("", {"help"});
  EXPECT_NE(all.out.find("upload"), std::string::npos);
  EXPECT_NE(all.out.find("iomap"), std::string::npos);
  EXPECT_NE(tarvik("", {"upload", "--help"}).out.find("--force"), std::string::npos);
}
