// A built program started in the background, for tests that act on it while
// it runs (a signal at a chosen moment, a kill midway): standard input from
// /dev/null, standard output and error into files of the test's folder or
// thrown away. The one way the tests start such a program; one still
// running when the object goes is killed and collected.
#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"

namespace testing_support {

struct ChildEnd {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;      // that signal
};

class ChildProgram {
 public:
  ChildProgram() = default;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  // output_prefix: PREFIX.out and PREFIX.err receive its output; empty:
  // /dev/null does.
  bool start(const std::string& path, const ProgramOptions& options, const std::string& output_prefix = "") {
    // Made before the fork: the child calls nothing that allocates.
    std::vector<std::string> env = environment_with(options);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const bool kept = !output_prefix.empty();
    const std::string out = kept ? output_prefix + ".out" : "/dev/null", err = kept ? output_prefix + ".err" : "/dev/null";
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0) ::_exit(127);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) ::_exit(127);
      ::execve(path.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return true;
  }

  void send_signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  ChildEnd wait() {
    ChildEnd end;
    if (pid_ <= 0) return end_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    end_ = end;
    return end;
  }

 private:
  pid_t pid_ = -1;
  ChildEnd end_;
};

}  // namespace testing_support
