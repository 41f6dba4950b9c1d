// Runs a built program end to end: feeds its standard input, collects its
// standard output and standard error, and waits for its exit code.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  std::string out;
  std::string err;
  int exit_code = -1;       // -1 when it was killed (time limit) or died of a signal
  bool timed_out = false;
  double seconds = 0;       // wall-clock time until it ended
};

struct ProgramOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // set on top of the test's own environment
  std::vector<std::string> unset_env;      // removed from it
  std::string working_dir;                 // empty: the test's own
  double time_limit_s = 60;
  int signal = 0;           // sent once, signal_after_s after the start (0: none)
  double signal_after_s = 0;
};

ProgramRun run_program(const std::string& path, const std::string& input, const ProgramOptions& options = {});

// The test's environment with options' changes, as NAME=VALUE entries: for
// a child to pass to execve without allocating after fork().
std::vector<std::string> environment_with(const ProgramOptions& options);

// build/tarvik with TARVIK_BRICKS=bricks, in dir (empty: the test's own),
// given 30 seconds.
ProgramRun run_tarvik(const std::string& bricks, std::vector<std::string> args, const std::string& dir = "");

// build/tarvik and build/tarvik-sim of the build that made this test.
std::string tarvik_path();
std::string tarvik_sim_path();

// build/tarvik-sim with these arguments and no input, for runs that end by
// themselves (a refused command line or port): killed after ten seconds.
ProgramRun run_tarvik_sim(const std::vector<std::string>& args);

// A fresh empty folder under the system's temporary folder.
std::string make_temp_dir();

std::string read_file(const std::string& path);

// The first child process of a process (a program started through a shell
// or a tracer), or 0 when it has none.
pid_t first_child_of(pid_t parent);

}  // namespace testing_support
