// Runs build/tarvik-sim as a child for as long as a test or benchmark needs
// it: reads the first line it prints (the pseudo-terminal path or the bound
// address), and on stop ends it with SIGTERM and collects the rest of its
// standard output. Header only, so the benchmarks can use it too.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() { stop(); }

  // Starts the program and waits up to timeout_ms for its first line.
  bool start(const std::string& path, const std::vector<std::string>& args, int timeout_ms = 10000) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    // Room for a verbose simulator's lines while a test is busy elsewhere
    // (where the system allows): a full pipe would stall the brick.
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    // Made before the fork: the child calls nothing that allocates.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::execv(path.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_fd_ = out[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !read_some(static_cast<int>(left))) return false;
    }
    const auto end = output_.find('\n');
    first_line_ = output_.substr(0, end);
    output_.erase(0, end + 1);
    return true;
  }

  // Ends the program; returns its exit code (-1 when it died of a signal).
  int stop() {
    if (pid_ <= 0) return exit_code_;
    ::kill(pid_, SIGTERM);
    while (read_some(5000)) {
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
    return exit_code_;
  }

  pid_t pid() const { return pid_; }

  // After a signal: waits up to timeout_ms for the program to end and
  // collects it (exit code in exit_code, -1 when a signal ended it).
  bool exited_within(int timeout_ms, int& exit_code) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (done < 0 && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::usleep(200);
    }
    exit_code = exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    while (read_some(1000)) {
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
    return true;
  }

  // Waits up to timeout_ms until the output after the first line holds n lines.
  bool wait_for_lines(std::size_t n, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (static_cast<std::size_t>(std::count(output_.begin(), output_.end(), '\n')) < n) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !read_some(static_cast<int>(left))) return false;
    }
    return true;
  }

  // Sends the running program a signal.
  void send_signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  const std::string& first_line() const { return first_line_; }
  // Standard output after the first line, complete once stopped.
  const std::string& output() const { return output_; }

 private:
  // Reads what is there within timeout_ms; false at end of output or time-out.
  bool read_some(int timeout_ms) {
    if (out_fd_ < 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int exit_code_ = -1;
  std::string first_line_;
  std::string output_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testing_support
