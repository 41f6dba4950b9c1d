/*
 * Runs a program in a child process whose three standard streams are pipes, and serves all of them
 * from one poll loop so that neither side blocks the other on a full pipe. The tarvik helpers only
 * fill in ProgramOptions and go through run_program, which gets its environment from
 * environment_with before it forks. The loop ends when both output pipes reach their end or the
 * time limit passes; then the child is reaped and its status read.
 */
#include "support/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::string tarvik_path() { return std::string(TARVIK_BUILD_DIR) + "/tarvik"; }
std::string tarvik_sim_path() { return std::string(TARVIK_BUILD_DIR) + "/tarvik-sim"; }

ProgramRun run_tarvik_sim(const std::vector<std::string>& args) {
  ProgramOptions options;
  options.args = args;
  options.time_limit_s = 10;
  return run_program(tarvik_sim_path(), "", options);
}

// mkdtemp writes the chosen name over the X's, so the pattern must be a writable string; an empty
// result means no folder was made.
std::string make_temp_dir() {
  std::string pattern = "/tmp/tarvik-test-XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

// A file that cannot be opened gives the same empty text as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The kernel lists the children of the process's main thread here, separated by spaces, and the
// first number is taken. When the list is empty or cannot be opened, nothing is extracted and
// child stays 0.
pid_t first_child_of(pid_t parent) {
  const std::string id = std::to_string(parent);
  pid_t child = 0;
  std::ifstream("/proc/" + id + "/task/" + id + "/children") >> child;
  return child;
}

// Inherited entries that options sets or unsets are dropped before the new ones are added: with
// HOME=/a inherited and HOME=/b in env, only HOME=/b is passed on. A name in both env and
// unset_env ends up set.
std::vector<std::string> environment_with(const ProgramOptions& options) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const bool replaced = options.env.count(name) != 0 ||
                          std::find(options.unset_env.begin(), options.unset_env.end(), name) != options.unset_env.end();
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : options.env) environment.push_back(name + "=" + value);
  return environment;
}

ProgramRun run_tarvik(const std::string& bricks, std::vector<std::string> args, const std::string& dir) {
  ProgramOptions options;
  options.args = std::move(args);
  options.env["TARVIK_BRICKS"] = bricks;
  options.working_dir = dir;
  options.time_limit_s = 30;
  return run_program(tarvik_path(), "", options);
}

ProgramRun run_program(const std::string& path, const std::string& input, const ProgramOptions& options) {
  ProgramRun run;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of the new program, while the copies dup2 puts on 0,
  // 1 and 2 stay open. Otherwise the child would hold a writing end of its own input and never see
  // that input end.
  if (::pipe2(in_pipe, O_CLOEXEC) || ::pipe2(out_pipe, O_CLOEXEC) || ::pipe2(err_pipe, O_CLOEXEC)) return run;
  // Everything the child needs is made before the fork: a test with threads
  // of its own (a writer, a served brick) may hold the allocator's lock at
  // that moment, and the child may then call nothing that allocates.
  std::vector<std::string> environment = environment_with(options);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::setsid();  // no controlling terminal: the program must not wait for a key
    if (!options.working_dir.empty() && ::chdir(options.working_dir.c_str()) != 0) ::_exit(127);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  // Applies to the whole test process from here on: when the child closes its input early, write
  // fails with EPIPE instead of killing the test.
  std::signal(SIGPIPE, SIG_IGN);

  std::size_t fed = 0;
  bool in_open = true, out_open = true, err_open = true;
  if (input.empty()) {
    ::close(in_pipe[1]);
    in_open = false;
  }
  const auto deadline = started + std::chrono::milliseconds(static_cast<long>(options.time_limit_s * 1000));
  const auto signal_at = started + std::chrono::milliseconds(static_cast<long>(options.signal_after_s * 1000));
  bool signal_due = options.signal != 0;
  // Waits for the end of both outputs, not for the child's exit: another process that inherited
  // them keeps the loop going until the deadline.
  while (out_open || err_open) {
    pollfd fds[3];
    int count = 0;
    if (out_open) fds[count++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[count++] = {err_pipe[0], POLLIN, 0};
    if (in_open) fds[count++] = {in_pipe[1], POLLOUT, 0};
    const auto now = std::chrono::steady_clock::now();
    // The child is not reaped until after the loop, so its number cannot have passed to another
    // process.
    if (signal_due && now >= signal_at) {
      ::kill(child, options.signal);
      signal_due = false;
    }
    const auto wake = signal_due ? std::min(deadline, signal_at) : deadline;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0) {
      run.timed_out = true;
      ::kill(child, SIGKILL);
      break;
    }
    // The cast drops fractions, so 1 ms is added: with 0.4 ms left, poll would get 0 and the loop
    // would spin.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
    if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait)) < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      // Tests for any event, not just POLLIN: a closed pipe may report POLLHUP alone, and the read
      // below must run to see the end.
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_pipe[1]) {
        const ssize_t n = ::write(in_pipe[1], input.data() + fed, input.size() - fed);
        if (n > 0) fed += static_cast<std::size_t>(n);
        // An error other than a full pipe counts as everything fed, so the input is closed and no
        // longer polled.
        if (n < 0 && errno != EAGAIN) fed = input.size();
        if (fed >= input.size()) {
          ::close(in_pipe[1]);
          in_open = false;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      const bool is_out = fds[i].fd == out_pipe[0];
      if (n > 0) {
        (is_out ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (is_out ? out_open : err_open) = false;
      }
    }
  }
  if (in_open) ::close(in_pipe[1]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!run.timed_out && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace testing_support
