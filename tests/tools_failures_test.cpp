// What the transfer subcommands leave behind when something goes wrong: the
// built tarvik against a simulated brick of the test's own, served over TCP,
// with faults planted in its flash and names no real brick would give.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "sim/sim_brick.h"
#include "sim/stream_server.h"
#include "support/run_program.h"

namespace fs = std::filesystem;
using testing_support::ProgramRun;

namespace {

// A brick whose state the test can change and look at between runs.
class StandInBrick {
 public:
  StandInBrick() {
    sim::SimConfig config;
    config.keep_log = true;
    sim::sim_init(brick, config);
    listen_fd_ = sim::listen_tcp("127.0.0.1", 0, port_);
    thread_ = std::thread([this] {
      sim::ServeOptions options;
      options.stop = &stop_;
      sim::serve_tcp(brick, listen_fd_, options);
    });
  }
  ~StandInBrick() {
    stop_ = 1;
    thread_.join();
    ::close(listen_fd_);
    sim::sim_release(brick);
  }

  // Runs tarvik to its end, so the brick is idle again when it returns.
  ProgramRun tarvik(std::vector<std::string> args, const std::string& dir) {
    testing_support::ProgramOptions options;
    options.args = std::move(args);
    options.env["TARVIK_BRICKS"] = "tcp:127.0.0.1:" + std::to_string(port_);
    options.working_dir = dir;
    options.time_limit_s = 30;
    return testing_support::run_program(testing_support::tarvik_path(), "", options);
  }

  void add_file(const std::string& name, std::size_t size) {
    sim::SimFile file;
    file.name = name;
    file.data.assign(size, 0x42);
    file.declared_size = static_cast<uint32_t>(size);
    file.serial = brick.flash.next_serial++;
    brick.flash.files.push_back(std::move(file));
  }

  bool has_file(const std::string& name) const { return sim::flash_has_file(brick.flash, name); }

  bool sent(uint8_t opcode) const {
    for (const auto& record : brick.log)
      if (record.received && record.bytes.size() >= 2 && record.bytes[1] == opcode) return true;
    return false;
  }

  sim::SimBrick brick;

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  volatile std::sig_atomic_t stop_ = 0;
  std::thread thread_;
};

struct TempDir {
  std::string path = testing_support::make_temp_dir();
  ~TempDir() { fs::remove_all(path); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(path)) names.push_back(fs::relative(e.path(), path).string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

void write_bytes(const std::string& path, std::size_t n) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < n; ++i) out.put(static_cast<char>(i * 31));
}

}  // namespace

TEST(ToolsFailures, UploadRunningOutOfFlashMidwayLeavesNoPartialFile) {
  StandInBrick s;
  TempDir dir;
  write_bytes(dir.path + "/Big.rxe", 64 * 1024);
  s.brick.flash.fail_write_at = 20000;
  const ProgramRun r = s.tarvik({"upload", "Big.rxe"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "tarvik: upload: Big.rxe: the transfer failed (not enough free flash on the brick); "
            "the partial file was deleted\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(s.sent(0x89));  // it did start, as a linear file
  EXPECT_FALSE(s.has_file("Big.rxe"));
  for (const auto& h : s.brick.flash.handles) EXPECT_EQ(h.use, sim::HandleUse::kFree);
}

TEST(ToolsFailures, UploadTooBigForTheFreeFlashNeverStarts) {
  StandInBrick s;
  TempDir dir;
  write_bytes(dir.path + "/Huge.rdt", 200 * 1024);
  const ProgramRun r = s.tarvik({"upload", "Huge.rdt"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("tarvik: upload: Huge.rdt: not enough free flash on the brick (204800 bytes needed, "),
            std::string::npos)
      << r.err;
  // The brick's refusal of the open is the check: nothing is written, no
  // file made, no handle held.
  EXPECT_FALSE(s.sent(0x83));
  EXPECT_FALSE(s.has_file("Huge.rdt"));
  for (const auto& h : s.brick.flash.handles) EXPECT_EQ(h.use, sim::HandleUse::kFree);
}

TEST(ToolsFailures, ForcedUploadTooBigEvenForTheFreedFlashKeepsTheOldFile) {
  StandInBrick s;
  TempDir dir;
  s.add_file("Big.rdt", 100000);
  write_bytes(dir.path + "/Big.rdt", 130000);
  const ProgramRun r = s.tarvik({"upload", "Big.rdt", "--force"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("tarvik: upload: Big.rdt: not enough free flash on the brick (130000 bytes needed, "),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(s.has_file("Big.rdt"));
  EXPECT_FALSE(s.sent(0x85));  // no DELETE
}

TEST(ToolsFailures, ForcedUploadReplacesAndItsFileKindFollowsTheExtension) {
  StandInBrick s;
  TempDir dir;
  write_bytes(dir.path + "/Readings.rdt", 100);
  write_bytes(dir.path + "/notes.txt", 10);
  ASSERT_EQ(s.tarvik({"upload", "Readings.rdt", "notes.txt", "--force"}, dir.path).exit_code, 0);
  bool data_file = false;
  for (const auto& f : s.brick.flash.files)
    if (f.name == "Readings.rdt") data_file = f.data_file && f.data.size() == 100;
  EXPECT_TRUE(data_file);
  EXPECT_TRUE(s.sent(0x8B));  // OPEN WRITE DATA
  EXPECT_TRUE(s.sent(0x81));  // OPEN WRITE for the plain file
  EXPECT_TRUE(s.has_file("notes.txt"));
}

TEST(ToolsFailures, DownloadFailingMidwayLeavesNoLocalFile) {
  StandInBrick s;
  TempDir dir;
  s.add_file("Log.rdt", 64 * 1024);
  s.brick.flash.fail_read_at = 30000;
  const ProgramRun r = s.tarvik({"download", "Log.rdt"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarvik: download: Log.rdt: the transfer failed (the brick reported an undefined error); nothing written\n");
  EXPECT_TRUE(dir.entries().empty());
  // A missing file: also nothing.
  EXPECT_EQ(s.tarvik({"download", "Gone.rdt"}, dir.path).exit_code, 1);
  EXPECT_TRUE(dir.entries().empty());
}

// The last piece is where a file put in place too early would show: the
// target must not appear, and a local file it was to replace stays whole.
TEST(ToolsFailures, DownloadFailingInTheLastPieceLeavesTheTargetAsItWas) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t fail_at;  // the first read from here on fails
    bool replaces;        // a local file of that name is there, --force given
  };
  // A READ reply carries at most 58 bytes: the file's last one starts here.
  constexpr std::size_t kLastRead = 64 * 1024 - (64 * 1024) % 58;
  const Case cases[] = {
      {"the last reply of the file", 64 * 1024, kLastRead, false},
      {"a last read of one byte", 58 * 1130 + 1, 58 * 1130, false},
      {"the last reply, over an older file", 64 * 1024, kLastRead, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInBrick s;
    TempDir dir;
    s.add_file("Log.rdt", c.size);
    s.brick.flash.fail_read_at = c.fail_at;
    std::vector<std::string> args = {"download", "Log.rdt"};
    if (c.replaces) {
      write_bytes(dir.path + "/Log.rdt", 1000);
      args.push_back("--force");
    }
    const ProgramRun r = s.tarvik(args, dir.path);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "tarvik: download: Log.rdt: the transfer failed (the brick reported an undefined error); nothing written\n");
    if (c.replaces) {
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"Log.rdt"});
      EXPECT_EQ(fs::file_size(dir.path + "/Log.rdt"), 1000u) << "the older file was replaced";
    } else {
      EXPECT_TRUE(dir.entries().empty()) << testing::PrintToString(dir.entries());
    }
  }
}

TEST(ToolsFailures, BrickNamesNeverWriteOutsideTheTargetDirectory) {
  StandInBrick s;
  TempDir dir;
  fs::create_directory(dir.path + "/into");
  for (const char* name : {"../evil.rdt", "/tmp/evil.rdt", "a/b.rdt", "..", "bell\a.rdt"}) s.add_file(name, 10);
  const ProgramRun r = s.tarvik({"download", "*.rdt", "--to", "into"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  // Readings.rdt is a plain name and arrives; the others are refused one line each.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"into", "into/Readings.rdt"}));
  EXPECT_NE(r.err.find("tarvik: download: ../evil.rdt: the brick's name for it is not a plain file name; not written\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;  // "..": no .rdt, not matched
  EXPECT_NE(r.err.find("tarvik: download: bell^G.rdt: "), std::string::npos) << r.err;  // shown, not rung
  EXPECT_FALSE(fs::exists("/tmp/evil.rdt"));
}

// ---- replacing a file, and what stopped runs left behind ---------------------

namespace {

std::vector<uint8_t> brick_bytes(const StandInBrick& s, const std::string& name) {
  for (const auto& f : s.brick.flash.files)
    if (f.name == name) return f.data;
  return {};
}

std::vector<uint8_t> local_bytes(const std::string& path) {
  const std::string text = testing_support::read_file(path);
  return {text.begin(), text.end()};
}

}  // namespace

TEST(ToolsFailures, ForcedUploadCleansUpWhatAStoppedUploadLeft) {
  struct Case {
    const char* what;
    std::size_t partial_name;       // 0: no file under the name
    std::size_t partial_temporary;  // 0: no temporary
    bool temporary_is_the_upload;   // it holds the bytes being uploaded: kept as the copy
  };
  for (const Case& c : {Case{"stopped while the temporary was written", 12000, 3000, false},
                        Case{"stopped after the old file was deleted", 0, 12000, false},
                        Case{"stopped while the name was rewritten", 5000, 12000, false},
                        Case{"stopped while the name was rewritten, the same upload again", 5000, 12000, true}}) {
    SCOPED_TRACE(c.what);
    StandInBrick s;
    TempDir dir;
    write_bytes(dir.path + "/Prog.rxe", 12000);
    if (c.partial_name) s.add_file("Prog.rxe", c.partial_name);
    if (c.partial_temporary) s.add_file("~Prog.rxe", c.partial_temporary);
    if (c.temporary_is_the_upload) s.brick.flash.files.back().data = local_bytes(dir.path + "/Prog.rxe");
    const ProgramRun r = s.tarvik({"upload", "Prog.rxe", "--force"}, dir.path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const bool noted = r.out.find("deleted ~Prog.rxe, left by an earlier upload that was stopped\n") != std::string::npos;
    EXPECT_EQ(noted, !c.temporary_is_the_upload) << r.out;
    EXPECT_TRUE(r.out.ends_with("uploaded Prog.rxe (12000 bytes)\n")) << r.out;
    EXPECT_EQ(brick_bytes(s, "Prog.rxe"), local_bytes(dir.path + "/Prog.rxe"));
    EXPECT_FALSE(s.has_file("~Prog.rxe"));
  }
}

TEST(ToolsFailures, ForcedUploadWhoseCopyFailsMidwayKeepsTheOldFile) {
  StandInBrick s;
  TempDir dir;
  s.add_file("Prog.rxe", 9000);
  write_bytes(dir.path + "/Prog.rxe", 12000);
  s.brick.flash.fail_write_at = 5000;
  const ProgramRun r = s.tarvik({"upload", "Prog.rxe", "--force"}, dir.path);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "tarvik: upload: Prog.rxe: the transfer failed (not enough free flash on the brick); the partial file was "
            "deleted; the old file is kept\n");
  EXPECT_EQ(brick_bytes(s, "Prog.rxe"), std::vector<uint8_t>(9000, 0x42));
  EXPECT_FALSE(s.has_file("~Prog.rxe"));
}

TEST(ToolsFailures, ForcedUploadWithoutRoomForTwoCopiesSaysSoBeforeItReplaces) {
  StandInBrick s;
  TempDir dir;
  s.add_file("Big.rdt", 65000);
  write_bytes(dir.path + "/Big.rdt", 66000);  // fits where the old one was, not beside it twice
  const ProgramRun r = s.tarvik({"upload", "Big.rdt", "--force"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.rfind("tarvik: upload: Big.rdt: not enough free flash to keep the old file while the new one is "
                        "written (66000 bytes needed beside it, ",
                        0),
            0u)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(" free); replacing it in place\n")) << r.err;
  EXPECT_EQ(brick_bytes(s, "Big.rdt"), local_bytes(dir.path + "/Big.rdt"));
}

TEST(ToolsFailures, DownloadRemovesOnlyTheTemporariesOfEarlierRuns) {
  StandInBrick s;
  TempDir dir;
  const auto plant = [&](const std::string& name, std::filesystem::file_time_type::duration age) {
    std::ofstream(dir.path + "/" + name) << "left";
    fs::last_write_time(dir.path + "/" + name, fs::file_time_type::clock::now() - age);
  };
  plant(".Readings.rdt.tarvik-Ab12Cd", std::chrono::hours(1));   // a killed download's
  plant(".Other.rdt.tarvik-Zz99Yy", std::chrono::minutes(2));    // also
  plant(".Readings.rdt.tarvik-Ef34Gh", -std::chrono::hours(1));  // not older than this run
  plant(".Readings.rdt.keep", std::chrono::hours(1));            // not our naming
  plant("notes.tarvik-Ab12Cd", std::chrono::hours(1));           // nor this
  const ProgramRun r = s.tarvik({"download", "Readings.rdt"}, dir.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{".Readings.rdt.keep", ".Readings.rdt.tarvik-Ef34Gh", "Readings.rdt",
                                                      "notes.tarvik-Ab12Cd"}));
}
