// The simulated brick as the tools meet it from one run to the next: the
// built-in brick keeps its flash in the state folder, a transfer killed
// midway leaves no handle behind, and the simulator's own files (trace,
// log) are written safely with every failure said.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/run_program.h"
#include "support/sim_process.h"

namespace fs = std::filesystem;
using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::read_file;
using testing_support::SimProcess;

namespace {

struct Folder {
  std::string path = testing_support::make_temp_dir();
  ~Folder() { fs::remove_all(path); }
};

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ProgramRun tarvik(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                  const std::string& dir = "") {
  ProgramOptions options;
  options.args = args;
  env.emplace("TARVIK_BRICKS", "sim");
  options.env = std::move(env);
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG", "TARVIK_SIM_FRESH"};
  options.working_dir = dir;
  options.time_limit_s = 30;
  return testing_support::run_program(testing_support::tarvik_path(), "", options);
}

bool has_raw_escape(const std::string& text) { return text.find('\x1b') != std::string::npos; }

// Standard error of the programs started while it lives goes to a file.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) : saved_(::dup(2)) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~StderrToFile() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

 private:
  int saved_;
};

// tarvik-sim started as PROGRAM ARGS (through a wrapper, maybe), ended with
// SIGTERM once it serves; returns its exit code and sets err.
int simulator_run(const std::string& program, const std::vector<std::string>& args, std::string& err) {
  const std::string err_path = testing_support::make_temp_dir() + "/err";
  int code = -2;
  {
    SimProcess sim;
    {
      const StderrToFile to_file(err_path);
      if (!sim.start(program, args)) return -2;
    }
    code = sim.stop();
  }
  err = read_file(err_path);
  fs::remove_all(fs::path(err_path).parent_path());
  return code;
}

}  // namespace

// An upload is on the brick for the next command, as on a real brick; a
// brick of another name is another brick; TARVIK_SIM_FRESH=1 starts anew.
TEST(BuiltInBrickState, AnUploadIsThereForTheNextRun) {
  Folder work;
  write_text(work.path + "/Kept.rxe", std::string(300, 'k'));
  ASSERT_EQ(tarvik({"upload", "Kept.rxe"}, {}, work.path).exit_code, 0);
  ProgramRun list = tarvik({"list"});
  EXPECT_NE(list.out.find("Kept.rxe"), std::string::npos) << list.out << list.err;
  EXPECT_EQ(tarvik({"list"}, {{"TARVIK_BRICKS", "sim:Other"}}).out.find("Kept.rxe"), std::string::npos);

  const std::string folder = std::string(std::getenv("XDG_STATE_HOME")) + "/tarvik/sim/NXT";
  struct stat facts {};
  ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_regular_file(folder + "/flash"));
  EXPECT_TRUE(fs::is_directory(std::string(std::getenv("XDG_STATE_HOME")) + "/tarvik/sim/Other"));

  list = tarvik({"list"}, {{"TARVIK_SIM_FRESH", "1"}});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out.find("Kept.rxe"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Demo.rxe"), std::string::npos) << list.out;
  EXPECT_EQ(tarvik({"list"}).out.find("Kept.rxe"), std::string::npos);  // gone for good
}

// A kept flash that is no flash stops nothing: one line, a new brick, and
// the file as it was.
TEST(BuiltInBrickState, AStateFileItCannotTakeIsSaidInOneLineAndLeftAsItIs) {
  const std::string folder = std::string(std::getenv("XDG_STATE_HOME")) + "/tarvik/sim/NXT";
  fs::create_directories(folder);
  write_text(folder + "/flash", "TVSFLASH\x01\xff\xff junk");
  const std::string before = read_file(folder + "/flash");
  Folder work;
  write_text(work.path + "/New.rxe", "n");
  const ProgramRun run = tarvik({"upload", "New.rxe"}, {}, work.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "tarvik: the simulated brick NXT starts as a new brick: cannot take its kept flash " + folder +
                         "/flash (more files than the brick holds); left as it is, nothing kept (TARVIK_SIM_FRESH=1 "
                         "replaces it)\n");
  EXPECT_EQ(read_file(folder + "/flash"), before);
}

// Sixteen uploads killed midway, each holding a handle when it died, leave
// the brick's sixteen handles free: the next commands list and delete.
TEST(SimulatorHandles, SixteenKilledUploadsLeaveTheBrickUsable) {
  Folder work;
  write_text(work.path + "/Big.rxe", std::string(12000, 'b'));
  SimProcess sim;
  // Replies held back 5 ms: an upload takes a second, long enough to be
  // caught in the middle. One brick for all, so each command meets what the
  // killed ones left, whenever the server reads the end of their streams.
  ASSERT_TRUE(sim.start(testing_support::tarvik_sim_path(),
                        {"--listen", "127.0.0.1:0", "--shared", "--latency", "5", "--verbose"}));
  ProgramOptions env;
  env.env = {{"TARVIK_BRICKS", "tcp:" + sim.first_line()}};
  env.working_dir = work.path;
  // OPEN WRITE LINEAR, answered: one per upload, and its file then holds a handle.
  const auto opened = [&] {
    const std::string& out = sim.output();
    std::size_t n = 0;
    for (std::size_t at = out.find("opcode 89"); at != std::string::npos; at = out.find("opcode 89", at + 1)) ++n;
    return n;
  };
  for (std::size_t i = 1; i <= 16; ++i) {
    ProgramOptions cut = env;
    cut.args = {"upload", "Big.rxe", "--as", "Cut" + std::to_string(i) + ".rxe"};
    testing_support::ChildProgram upload;
    ASSERT_TRUE(upload.start(testing_support::tarvik_path(), cut));
    std::size_t lines = static_cast<std::size_t>(std::count(sim.output().begin(), sim.output().end(), '\n'));
    while (opened() < i) ASSERT_TRUE(sim.wait_for_lines(++lines, 20000)) << "upload " << i;
    upload.send_signal(SIGKILL);
    upload.wait();
  }
  ProgramOptions options = env;
  options.args = {"list", "*.rxe"};
  options.time_limit_s = 30;
  const ProgramRun list = testing_support::run_program(testing_support::tarvik_path(), "", options);
  ASSERT_EQ(list.exit_code, 0) << list.err;
  for (int i = 1; i <= 16; ++i) EXPECT_NE(list.out.find("Cut" + std::to_string(i) + ".rxe"), std::string::npos) << list.out;
  options.args = {"delete"};
  for (int i = 1; i <= 16; ++i) options.args.push_back("Cut" + std::to_string(i) + ".rxe");
  const ProgramRun deleted = testing_support::run_program(testing_support::tarvik_path(), "", options);
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  options.args = {"upload", "Big.rxe"};
  EXPECT_EQ(testing_support::run_program(testing_support::tarvik_path(), "", options).exit_code, 0);
}

// The built-in brick dies with the program that holds it: what it kept
// was its flash at the last change, a partial file nobody holds.
TEST(SimulatorHandles, AnUploadKilledOnTheBuiltInBrickLeavesAFileThatCanBeDeleted) {
  Folder work;
  write_text(work.path + "/Big.rxe", std::string(12000, 'b'));
  const std::string log = work.path + "/sim.log";
  ProgramOptions env;
  env.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_LATENCY_MS", "5"}, {"TARVIK_SIM_LOG", log}};
  env.working_dir = work.path;
  env.args = {"upload", "Big.rxe"};
  testing_support::ChildProgram upload;
  ASSERT_TRUE(upload.start(testing_support::tarvik_path(), env));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (read_file(log).find(" < 01 83") == std::string::npos) {  // a piece reached the brick
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  upload.send_signal(SIGKILL);
  upload.wait();
  const ProgramRun list = tarvik({"list", "Big.rxe"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out.rfind("Big.rxe", 0), 0u) << list.out;
  EXPECT_EQ(tarvik({"delete", "Big.rxe"}).exit_code, 0);
  EXPECT_EQ(tarvik({"upload", "Big.rxe"}, {}, work.path).exit_code, 0);
}

// A planted link beside the trace, or a FIFO where it goes, is left as it
// is; the trace's failure is one clear line. Both programs write traces.
TEST(SimulatorFiles, ATraceNeverFollowsALinkNorReplacesAFifo) {
  for (const bool built_in : {false, true}) {
    Folder work;
    const std::string trace = work.path + "/run.svg";
    const std::string victim = work.path + "/victim";
    write_text(victim, "precious");
    fs::create_symlink(victim, trace + ".part");
    std::string err;
    if (built_in) {
      err = tarvik({"list"}, {{"TARVIK_SIM_WORLD", "arena:default,trace:" + trace}}).err;
    } else {
      SimProcess sim;
      ASSERT_TRUE(sim.start(testing_support::tarvik_sim_path(), {"--pty", "--trace", trace}));
      EXPECT_EQ(sim.stop(), 0);
    }
    EXPECT_EQ(read_file(victim), "precious") << built_in;
    EXPECT_TRUE(fs::is_symlink(trace + ".part"));
    EXPECT_TRUE(fs::is_regular_file(trace)) << built_in << err;

    fs::remove(trace);
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    if (built_in) {
      err = tarvik({"list"}, {{"TARVIK_SIM_WORLD", "arena:default,trace:" + trace}}).err;
    } else {
      EXPECT_EQ(simulator_run(testing_support::tarvik_sim_path(), {"--pty", "--trace", trace}, err), 0);
    }
    EXPECT_EQ(fs::status(trace).type(), fs::file_type::fifo) << built_in;
    const std::string said = (built_in ? "tarvik: cannot write " : "tarvik-sim: cannot write ") + trace + ": is a FIFO\n";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    const auto left = std::count_if(fs::directory_iterator(work.path), fs::directory_iterator(),
                                    [](const auto& e) { return e.path().filename().string().find(".tarvik-") != std::string::npos; });
    EXPECT_EQ(left, 0) << "a temporary left behind";
  }
}

// A full disk, here a file size limit, fails the trace's write: said with
// the system's reason, and no half picture reaches the path.
TEST(SimulatorFiles, ATraceThatCannotBeWrittenIsSaid) {
  Folder work;
  const std::string trace = work.path + "/run.svg";
  std::string err;
  EXPECT_EQ(simulator_run("/usr/bin/prlimit", {"--fsize=500", testing_support::tarvik_sim_path(), "--pty", "--trace", trace}, err), 0);
  EXPECT_NE(err.find("tarvik-sim: cannot write " + trace + ": File too large\n"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(trace));

  // The built-in brick's trace, written as tarvik ends (a limit's signal
  // ignored, as the simulator ignores it).
  ProgramOptions options;
  options.args = {"--fsize=500", "/bin/sh", "-c", "trap '' XFSZ; exec \"$0\" list", testing_support::tarvik_path()};
  options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_WORLD", "arena:default,trace:" + trace}};
  options.time_limit_s = 30;
  const ProgramRun run = testing_support::run_program("/usr/bin/prlimit", "", options);
  EXPECT_NE(run.err.find("tarvik: cannot write " + trace + ": File too large\n"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(trace));
}

// The telegram log: a write that fails is said (once), and a FIFO as the
// log is refused at once instead of holding up the start.
TEST(SimulatorFiles, TheLogSaysItsFailuresAndNeverWaitsForAFifo) {
  ProgramRun run = tarvik({"list"}, {{"TARVIK_SIM_LOG", "/dev/full"}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "tarvik: cannot write the log /dev/full: No space left on device\n");

  std::string err;
  EXPECT_EQ(simulator_run(testing_support::tarvik_sim_path(), {"--pty", "--log", "/dev/null"}, err), 0);  // a device it may take
  EXPECT_EQ(err.find("log"), std::string::npos) << err;

  Folder work;
  const std::string fifo = work.path + "/log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  run = tarvik({"list"}, {{"TARVIK_SIM_LOG", fifo}});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "tarvik: cannot open the log " + fifo + ": is a FIFO\n");
  ProgramOptions options;
  options.args = {"--pty", "--log", fifo};
  options.time_limit_s = 20;
  run = testing_support::run_program(testing_support::tarvik_sim_path(), "", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "tarvik-sim: cannot open the log " + fifo + ": is a FIFO\n");
}

// What the environment says back is shown, never obeyed: an escape byte
// in a setting appears as ^[ in its warning.
TEST(SimulatorSettings, WarningsShowEscapeBytesAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"TARVIK_SIM_WORLD", "\x1b[2J=1"},
      {"TARVIK_SIM_WORLD", "bogus\x1b[2J"},
      {"TARVIK_SIM_WORLD", "arena:/nonexistent/\x1b]0;title\x07"},
      {"TARVIK_SIM_LINK", "bt,\x1b[31m=1"},
  };
  for (const auto& [variable, value] : cases) {
    const ProgramRun run = tarvik({"list"}, {{variable, value}});
    EXPECT_NE(run.err.find(std::string("tarvik: ") + variable), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("^["), std::string::npos) << run.err;
    EXPECT_FALSE(has_raw_escape(run.err)) << variable;
  }
}
