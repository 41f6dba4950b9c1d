// `upload --force` stopped anywhere: the built tarvik against tarvik-sim
// (one brick shared by every client, one summary line per telegram), killed
// or hung up after a random number of telegrams. The brick must hold a
// whole copy every time: the old file or the new one under its name, or the
// new one under the temporary name while its own name is being rewritten;
// and the next forced upload must leave the new file and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/run_program.h"
#include "support/sim_process.h"

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramRun;

namespace {

std::string bytes_of(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

void write_text(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::size_t lines_in(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// A tarvik-sim of its own and a folder to work in.
struct SharedBrick {
  testing_support::SimProcess sim;
  std::string dir = testing_support::make_temp_dir();
  std::string bricks;

  explicit SharedBrick(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--shared", "--verbose"};
    args.insert(args.end(), more.begin(), more.end());
    if (sim.start(testing_support::tarvik_sim_path(), args)) bricks = "tcp:" + sim.first_line();
  }
  ~SharedBrick() {
    sim.stop();
    fs::remove_all(dir);
  }

  ProgramOptions options(std::vector<std::string> args) const {
    ProgramOptions o;
    o.args = std::move(args);
    o.env["TARVIK_BRICKS"] = bricks;
    o.working_dir = dir;
    o.time_limit_s = 60;
    return o;
  }
  ProgramRun tarvik(std::vector<std::string> args) const {
    return testing_support::run_program(testing_support::tarvik_path(), "", options(std::move(args)));
  }
  // The brick's file NAME as downloaded, or nothing when it cannot be read.
  std::optional<std::string> read_back(const std::string& name) const {
    fs::create_directories(dir + "/back");
    if (tarvik({"download", name, "--to", "back", "--force", "--quiet"}).exit_code != 0) return std::nullopt;
    return testing_support::read_file(dir + "/back/" + name);
  }
  bool listed(const std::string& name) const { return tarvik({"list", name}).out.find(name) != std::string::npos; }
  // Waits until the brick has handled that many telegrams.
  bool wait_for_telegrams(std::size_t telegrams) { return sim.wait_for_lines(telegrams, 30000); }
  // Waits for a telegram line holding text, then for `more` lines after it.
  bool wait_for_telegram(const std::string& text, std::size_t more) {
    while (sim.output().find(text) == std::string::npos)
      if (!sim.wait_for_lines(lines_in(sim.output()) + 1, 30000)) return false;
    const std::size_t at = lines_in(sim.output().substr(0, sim.output().find(text)));
    return sim.wait_for_lines(at + 1 + more, 30000);
  }
  // Every telegram it handled, once it has ended.
  std::size_t telegrams_at_end() {
    sim.stop();
    return lines_in(sim.output());
  }
};

constexpr const char* kName = "Prog.rxe";
constexpr const char* kTemporary = "~Prog.rxe";

}  // namespace

TEST(ToolsReplace, KilledOrHungUpAnywhereTheBrickKeepsAWholeCopy) {
  const std::string old_bytes = bytes_of(12000, 1), new_bytes = bytes_of(14000, 2);
  // How many telegrams the first upload and a whole replacement take, each
  // on a fresh brick of its own (the counts do not vary).
  std::size_t first = 0, telegrams = 0;
  {
    SharedBrick b;
    ASSERT_FALSE(b.bricks.empty());
    write_text(b.dir + "/old.rxe", old_bytes);
    ASSERT_EQ(b.tarvik({"upload", "old.rxe", "--as", kName}).exit_code, 0);
    first = b.telegrams_at_end();
  }
  {
    SharedBrick b;
    ASSERT_FALSE(b.bricks.empty());
    write_text(b.dir + "/old.rxe", old_bytes);
    write_text(b.dir + "/new.rxe", new_bytes);
    ASSERT_EQ(b.tarvik({"upload", "old.rxe", "--as", kName}).exit_code, 0);
    const ProgramRun r = b.tarvik({"upload", "new.rxe", "--as", kName, "--force"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    telegrams = b.telegrams_at_end() - first;
  }
  ASSERT_GT(telegrams, 10u);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  for (int trial = 0; trial < 20; ++trial) {
    const int signal = trial % 2 == 0 ? SIGKILL : SIGHUP;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(1, telegrams - 1)(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial) + ", " + strsignal(signal) +
                 " after " + std::to_string(at) + " of " + std::to_string(telegrams) + " telegrams");
    SharedBrick b;
    ASSERT_FALSE(b.bricks.empty());
    write_text(b.dir + "/old.rxe", old_bytes);
    write_text(b.dir + "/new.rxe", new_bytes);
    ASSERT_EQ(b.tarvik({"upload", "old.rxe", "--as", kName}).exit_code, 0);
    testing_support::ChildProgram upload;
    ASSERT_TRUE(upload.start(testing_support::tarvik_path(), b.options({"upload", "new.rxe", "--as", kName, "--force"}),
                             b.dir + "/upload"));
    b.wait_for_telegrams(first + at);
    upload.send_signal(signal);
    const testing_support::ChildEnd end = upload.wait();

    const std::optional<std::string> under_name = b.read_back(kName);
    if (signal == SIGHUP) {
      // Seen: the run cleans up as for Ctrl-C and ends by itself. The brick
      // may still be catching up on telegrams of a run that is done, so a
      // hang-up can also come once the command is over: the new file is
      // then whole.
      if (end.signal == SIGHUP) EXPECT_EQ(under_name, new_bytes);
      else EXPECT_TRUE(end.exit_code == 0 || end.exit_code == 1) << end.exit_code;
      EXPECT_TRUE(under_name == old_bytes || under_name == new_bytes);
      EXPECT_FALSE(b.listed(kTemporary));
    } else if (under_name != old_bytes && under_name != new_bytes) {
      EXPECT_EQ(b.read_back(kTemporary), new_bytes) << "neither name holds a whole copy";
    }
    // The next forced upload finishes the job and cleans up what is left.
    const ProgramRun again = b.tarvik({"upload", "new.rxe", "--as", kName, "--force", "--quiet"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(b.read_back(kName), new_bytes);
    EXPECT_FALSE(b.listed(kTemporary));
  }
}

TEST(ToolsReplace, ADownloadHungUpMidwayWritesNothingAndStartsNoMore) {
  // Each reply a little late, so the first file takes a while to come.
  SharedBrick b({"--latency", "2"});
  ASSERT_FALSE(b.bricks.empty());
  write_text(b.dir + "/One.rdt", bytes_of(30000, 3));
  write_text(b.dir + "/Two.rdt", bytes_of(30000, 4));
  ASSERT_EQ(b.tarvik({"upload", "One.rdt", "Two.rdt"}).exit_code, 0);
  const std::string into = b.dir + "/into";
  fs::create_directory(into);
  ProgramOptions options = b.options({"download", "One.rdt", "Two.rdt", "--to", "into"});
  testing_support::ChildProgram download;
  ASSERT_TRUE(download.start(testing_support::tarvik_path(), options, b.dir + "/download"));
  // Some way into the first file: reads (opcode 82), which the uploads sent none of.
  ASSERT_TRUE(b.wait_for_telegram("opcode 82,", 100));
  download.send_signal(SIGHUP);
  const testing_support::ChildEnd end = download.wait();
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.exit_code, 1);
  const std::string err = testing_support::read_file(b.dir + "/download.err");
  EXPECT_NE(err.find("tarvik: download: One.rdt: interrupted; nothing written\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Two.rdt"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(into));
}
