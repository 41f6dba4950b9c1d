// The transfer progress bar: on standard error when that is a terminal and
// the transfer takes longer than half a second, never with --quiet and
// never for a quick one. tarvik runs with its standard error on a
// pseudo-terminal; tarvik-sim holds each reply back to make a slow link.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace {

struct Shown {
  std::string terminal;  // everything written to standard error
  int exit_code = -1;
};

Shown run_with_terminal_stderr(const std::vector<std::string>& args, const std::string& bricks, const std::string& dir) {
  Shown shown;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return shown;
  const std::string slave = ::ptsname(master);
  // Made before the fork: the child calls nothing that allocates.
  const std::string path = testing_support::tarvik_path();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string listed = "TARVIK_BRICKS=" + bricks;
  std::vector<char*> envp{listed.data()};
  for (char** entry = environ; *entry; ++entry)
    if (std::string_view(*entry).rfind("TARVIK_BRICKS=", 0) != 0) envp.push_back(*entry);
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(fd, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) shown.terminal.append(buffer, static_cast<std::size_t>(n));
      if (n > 0) continue;
    }
    if (ended) break;  // one more look after the end: what it wrote last
    ended = ::waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(master);
  shown.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return shown;
}

void write_bytes(const std::string& path, std::size_t n) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < n; ++i) out.put(static_cast<char>(i));
}

class ToolsProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    // 3 ms a reply: a 16 KiB download (about 280 reads, each waiting for
    // its reply) takes near a second.
    ASSERT_TRUE(sim_.start(testing_support::tarvik_sim_path(), {"--pty", "--latency", "3"}));
    dir_ = testing_support::make_temp_dir();
    std::filesystem::create_directory(dir_ + "/back");
    write_bytes(dir_ + "/Slow.dat", 16 * 1024);
    write_bytes(dir_ + "/Quick.dat", 512);
    ASSERT_EQ(piped({"upload", "Slow.dat"}, slow_brick()).exit_code, 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string slow_brick() const { return "serial:" + sim_.first_line(); }

  testing_support::ProgramRun piped(const std::vector<std::string>& args, const std::string& bricks) {
    testing_support::ProgramOptions options;
    options.args = args;
    options.env["TARVIK_BRICKS"] = bricks;
    options.working_dir = dir_;
    return testing_support::run_program(testing_support::tarvik_path(), "", options);
  }

  testing_support::SimProcess sim_;
  std::string dir_;
};

}  // namespace

TEST_F(ToolsProgress, SlowTransferShowsABarThatEndsItsLine) {
  const Shown shown = run_with_terminal_stderr({"download", "Slow.dat", "--to", "back"}, slow_brick(), dir_);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_NE(shown.terminal.find("\rSlow.dat ["), std::string::npos) << shown.terminal;
  EXPECT_NE(shown.terminal.find("] 100% 16384/16384 bytes\r\n"), std::string::npos) << shown.terminal;
}

TEST_F(ToolsProgress, QuietOrQuickTransfersShowNothing) {
  EXPECT_EQ(run_with_terminal_stderr({"download", "Slow.dat", "--to", "back", "--quiet"}, slow_brick(), dir_).terminal,
            "");
  EXPECT_EQ(run_with_terminal_stderr({"upload", "Quick.dat"}, "sim", dir_).terminal, "");
  // Standard error on a pipe: no bar even for the slow transfer.
  const auto run = piped({"download", "Slow.dat", "--to", "back", "--force"}, slow_brick());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
}
