// What `tarvik upload` and `tarvik download` of a small file send, telegram
// by telegram, as the simulated brick's log shows it: the probe of the open,
// then the transfer and nothing else (no look-up before an open that
// answers for itself, no second connection to the chosen brick). On each
// medium a tool meets: tarvik-sim over TCP and on a pseudo-terminal, and the
// brick built into tarvik.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/sim_log.h"
#include "support/sim_process.h"

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramRun;

namespace {

// GET DEVICE INFO, OPEN READ, OPEN WRITE, READ, WRITE, CLOSE, DELETE, FIND FIRST, FIND NEXT.
constexpr uint8_t kInfo = 0x9B, kOpenRead = 0x80, kOpenWrite = 0x81, kRead = 0x82, kWrite = 0x83, kClose = 0x84,
                  kDelete = 0x85, kFindFirst = 0x86, kFindNext = 0x87;

struct Medium {
  std::string name;
  std::vector<std::string> sim_args;  // empty: the brick built into tarvik
  std::string prefix;                 // TARVIK_BRICKS entry before tarvik-sim's first line
  std::size_t probe;                  // GET DEVICE INFO questions of the open
};

void PrintTo(const Medium& medium, std::ostream* out) { *out << medium.name; }

// The opcodes the brick received, in order.
std::vector<uint8_t> opcodes_in(const std::string& log) {
  std::vector<uint8_t> opcodes;
  for (const testing_support::LoggedTelegram& t : testing_support::parse_sim_log(log))
    if (t.received && t.bytes.size() >= 2) opcodes.push_back(t.bytes[1]);
  return opcodes;
}

std::string hex(const std::vector<uint8_t>& opcodes) {
  std::string text;
  char one[4];
  for (uint8_t op : opcodes) {
    std::snprintf(one, sizeof one, "%02X ", op);
    text += one;
  }
  return text;
}

class ToolTelegrams : public ::testing::TestWithParam<Medium> {
 protected:
  void SetUp() override {
    dir_ = testing_support::make_temp_dir();
    log_ = dir_ + "/brick.log";
    std::ofstream(dir_ + "/Small.dat", std::ios::binary) << std::string(100, 's');
    if (GetParam().sim_args.empty()) return;
    std::vector<std::string> args = GetParam().sim_args;
    args.insert(args.end(), {"--log", log_});
    ASSERT_TRUE(sim_.start(testing_support::tarvik_sim_path(), args));
    bricks_ = GetParam().prefix + sim_.first_line();
  }
  void TearDown() override {
    sim_.stop();
    fs::remove_all(dir_);
  }

  // Runs one command and returns what the brick received meanwhile, once the
  // reply to the command's last telegram is in the log.
  std::vector<uint8_t> telegrams_of(std::vector<std::string> args) {
    // tarvik-sim's log grows; each built-in brick writes a log of its own.
    const std::size_t before = testing_support::read_file(log_).size();
    ProgramOptions options;
    options.args = std::move(args);
    if (GetParam().sim_args.empty()) {
      log_ = dir_ + "/brick" + std::to_string(++runs_) + ".log";
      options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LOG", log_}};
    } else {
      options.env = {{"TARVIK_BRICKS", bricks_}};
    }
    options.unset_env = {"TARVIK_TRACE", "TARVIK_BT_GAP_MS"};
    options.working_dir = dir_;
    options.time_limit_s = 30;
    const ProgramRun run = testing_support::run_program(testing_support::tarvik_path(), "", options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The tool ends on a reply it read, so the log soon holds it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log;
    while ((log = testing_support::read_file(log_).substr(GetParam().sim_args.empty() ? 0 : before))
                   .find(" > 02 ") == std::string::npos ||
           log.rfind(" > 02 ") < log.rfind(" < ")) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return opcodes_in(log);
  }

  // The telegrams after the open's probe, which asks GET DEVICE INFO the
  // medium's number of times (once more when its first question went
  // unanswered within a turn-around window on a loaded machine).
  void expect_after_probe(const std::vector<uint8_t>& sent, const std::vector<uint8_t>& transfer) {
    std::size_t probe = 0;
    while (probe < sent.size() && sent[probe] == kInfo) ++probe;
    EXPECT_GE(probe, GetParam().probe) << hex(sent);
    EXPECT_LE(probe, GetParam().probe + 1) << "a second open or search of the brick: " << hex(sent);
    EXPECT_EQ(hex({sent.begin() + static_cast<std::ptrdiff_t>(probe), sent.end()}), hex(transfer)) << hex(sent);
  }

  testing_support::SimProcess sim_;
  std::string dir_, log_, bricks_;
  int runs_ = 0;
};

}  // namespace

TEST_P(ToolTelegrams, UploadAndDownloadSendTheProbeThenTheTransferAlone) {
  // 100 bytes: two WRITEs (61 bytes a telegram), two READs (58 bytes a reply).
  expect_after_probe(telegrams_of({"upload", "Small.dat"}), {kOpenWrite, kWrite, kWrite, kClose});
  fs::create_directory(dir_ + "/back");
  expect_after_probe(telegrams_of({"download", "Small.dat", "--to", "back"}), {kOpenRead, kRead, kRead, kClose});
  // The replacement keeps its safety steps: the old file's size, the free
  // flash, a temporary left by an earlier run, the copy written and its
  // size checked, the old file deleted, the new one written, the copy
  // deleted; nothing more.
  expect_after_probe(telegrams_of({"upload", "Small.dat", "--force"}),
                     {kFindFirst, kFindNext, kInfo, kFindFirst, kOpenWrite, kWrite, kWrite, kClose, kFindFirst,
                      kFindNext, kDelete, kOpenWrite, kWrite, kWrite, kClose, kDelete});
}

INSTANTIATE_TEST_SUITE_P(Media, ToolTelegrams,
                         ::testing::Values(Medium{"tcp", {"--listen", "127.0.0.1:0"}, "tcp:", 2},
                                           Medium{"pty", {"--pty"}, "serial:", 2}, Medium{"built_in", {}, "", 1}),
                         [](const auto& info) { return info.param.name; });
