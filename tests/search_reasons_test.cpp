// After "NXT Connection Failed!" standard error says, one line a place, why
// nothing usable was there: each TARVIK_BRICKS entry by name, USB and
// Bluetooth. (A brick on the bus that this user may not open is told by the
// USB search tests, through the scripted bus.)
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/run_program.h"

using namespace testing_support;

namespace {

// A TCP port of this machine that nothing listens on.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(SearchReasons, OneLinePerPlaceAfterAFailedConnection) {
  const std::string dir = make_temp_dir();
  const std::string plain_file = dir + "/not-a-tty";
  std::ofstream(plain_file) << "x";
  int master = -1, slave = -1;
  char silent_tty[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, silent_tty, nullptr, nullptr), 0);  // nobody answers there
  const std::string tcp = "tcp:127.0.0.1:" + std::to_string(closed_port());
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "serial:" + dir + "/missing " + "serial:" + plain_file + " " + tcp + " serial:" +
                                       silent_tty + " bogus"}};
  const ProgramRun run = run_program(tarvik_path(), "1\n", options);
  ::close(master);
  ::close(slave);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("NXT Connection Failed!"), std::string::npos) << run.out;
  const std::string expected[] = {
      "tarvik: TARVIK_BRICKS entry serial:" + dir + "/missing: no such device\n",
      "tarvik: TARVIK_BRICKS entry serial:" + plain_file + ": not a serial device\n",
      "tarvik: TARVIK_BRICKS entry " + tcp + ": connection refused\n",
      "tarvik: TARVIK_BRICKS entry serial:" + std::string(silent_tty) + ": no answer to the probe: ",
      "tarvik: ignoring TARVIK_BRICKS entry 'bogus'",
      "tarvik: USB",
      "tarvik: Bluetooth",
  };
  for (const std::string& line : expected) EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
}

// An entry that cannot be read is said once a run, not at every search.
TEST(SearchReasons, AnUnreadableEntryIsSaidOnce) {
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "sim bogus"}};
  const std::string set_up = "1\nn\n2\n0\n1\n0\n1\n2\n3\n";
  const ProgramRun run = run_program(tarvik_path(), set_up + "ConnClose();\nReConn();\n" + set_up, options);
  EXPECT_EQ(run.exit_code, 0);
  const std::string told = "ignoring TARVIK_BRICKS entry 'bogus'";
  const std::size_t first = run.err.find(told);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(told, first + 1), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("NXT Connection Failed!"), std::string::npos) << run.out;
}

}  // namespace
