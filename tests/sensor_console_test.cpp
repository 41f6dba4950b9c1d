// The sensor commands end to end: build/tarvik against its simulated brick,
// in a temporary working folder that receives light.log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/run_program.h"

using namespace testing_support;

namespace {

// Menu 1, no instructions, motors, then IN_1 touch, IN_2 sound, IN_3 light, IN_4 sonar.
const std::string kSetup = "1\nn\n1\n0\n2\n3\n2\n1\n0\n";

class SensorConsole : public testing::Test {
 protected:
  void SetUp() override { dir = make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  ProgramRun run(const std::string& commands, const std::string& world) {
    ProgramOptions options;
    options.working_dir = dir;
    options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_WORLD", world}, {"TARVIK_SIM_LOG", dir + "/sim.log"}};
    ProgramRun result = run_program(tarvik_path(), kSetup + commands, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    return result;
  }

  std::string log_text() const { return read_file(dir + "/light.log"); }

  static std::string block(int second, int value) {
    return "\nNew Data:\nSecond: " + std::to_string(second) + " Data: " + std::to_string(value) + "\n";
  }

  static int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  }

  std::string dir;
};

TEST_F(SensorConsole, LightLogAppendsEveryRunNumberedFromOneAndShowsNoReadings) {
  std::ofstream(dir + "/light.log") << "kept from before\n";
  const ProgramRun r = run("SaveLight();\n1\n2\nSaveLight();\n2\n3\n", "reflected=45,ambient=12");
  EXPECT_EQ(log_text(), "kept from before\n" + block(1, 45) + block(2, 45) + block(1, 12) + block(2, 12) +
                            block(3, 12));
  // Only the heading's empty line and the ending's line end between them.
  EXPECT_EQ(count(r.out, "Polling data.........\n\n\nData Polling Complete!\n>>>"), 2);
  EXPECT_EQ(count(r.out, "Second:"), 0);
  EXPECT_GE(r.seconds, 5.0);  // one second a reading
}

TEST_F(SensorConsole, LightLogOfNoSecondsCreatesAnEmptyFile) {
  run("SaveLight();\n1\n0\n", "light=50");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/light.log"));
  EXPECT_EQ(log_text(), "");
}

// A light.log the readings cannot go to: the run shows its screen text all
// the same and ends with 0, standard error says why once, and what stands at
// the name is left as it was. Root writes through file modes, so those cases
// run as nobody; a full disk is the file size limit (SIGXFSZ ignored).
struct UnwritableLog {
  const char* name;
  void (*make)(const std::string& dir);
  bool as_nobody;
  const char* said;
};

const UnwritableLog kUnwritableLogs[] = {
    {"directory", [](const std::string& d) { std::filesystem::create_directory(d + "/light.log"); }, false,
     "tarvik: light.log is a directory; the light readings are not written to it\n"},
    {"fifo_without_reader", [](const std::string& d) { ::mkfifo((d + "/light.log").c_str(), 0644); }, false,
     "tarvik: light.log is a FIFO; the light readings are not written to it\n"},
    {"read_only_file",
     [](const std::string& d) {
       std::ofstream(d + "/light.log") << "kept\n";
       ::chmod((d + "/light.log").c_str(), 0444);
     },
     true, "tarvik: light.log: Permission denied; the light readings are not written to it\n"},
    {"read_only_folder", [](const std::string&) {}, true,
     "tarvik: light.log: Permission denied; the light readings are not written to it\n"},
    {"full", [](const std::string& d) { std::ofstream(d + "/light.log") << std::string(65536, 'x'); }, false,
     "tarvik: light.log: File too large; the light readings from here on are not written to it\n"},
};

void PrintTo(const UnwritableLog& c, std::ostream* os) { *os << c.name; }

class UnwritableLightLog : public testing::TestWithParam<UnwritableLog> {};

TEST_P(UnwritableLightLog, IsSaidOnceOnStandardErrorAndLeftAsItWas) {
  const UnwritableLog& c = GetParam();
  const std::string dir = make_temp_dir();
  ::chmod(dir.c_str(), 0755);
  c.make(dir);
  struct stat before {};
  ::lstat((dir + "/light.log").c_str(), &before);
  // (A FIFO is not read: opening it would wait for a writer.)
  auto content = [&] { return S_ISREG(before.st_mode) ? read_file(dir + "/light.log") : std::string(); };
  const std::string content_before = content();

  ProgramOptions options;
  options.working_dir = dir;
  // The built-in brick keeps its flash in a state folder that every user may write.
  const std::string state = make_temp_dir();
  ::chmod(state.c_str(), 0777);
  options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_WORLD", "light=50"}, {"XDG_STATE_HOME", state}};
  std::string program = tarvik_path();
  if (c.as_nobody) {
    options.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", tarvik_path()};
    program = "/usr/bin/setpriv";
  } else if (std::string(c.name) == "full") {
    options.args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\"", tarvik_path()};
    program = "/bin/sh";
  }
  const ProgramRun r = run_program(program, kSetup + "SaveLight();\n1\n2\n", options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Polling data.........\n\n\nData Polling Complete!\n>>>"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, c.said);

  struct stat after {};
  ::lstat((dir + "/light.log").c_str(), &after);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(content(), content_before);
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(state);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableLightLog, testing::ValuesIn(kUnwritableLogs),
                         [](const testing::TestParamInfo<UnwritableLog>& info) { return std::string(info.param.name); });

// A light.log that is a symbolic link is refused with a line on standard
// error, and the file it points to stays as it was; a new log gets 0644 as
// the umask allows.
TEST_F(SensorConsole, LightLogThatIsALinkIsRefusedAndANewOneIsNotWorldWritable) {
  std::ofstream(dir + "/other") << "someone else's\n";
  std::filesystem::create_symlink(dir + "/other", dir + "/light.log");
  ProgramOptions options;
  options.working_dir = dir;
  options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_WORLD", "light=50"}};
  ProgramRun r = run_program(tarvik_path(), kSetup + "SaveLight();\n1\n2\n", options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(count(r.out, "Polling data.........\n\n\nData Polling Complete!\n>>>"), 1);
  EXPECT_EQ(read_file(dir + "/other"), "someone else's\n");
  EXPECT_NE(r.err.find("tarvik: light.log is a symbolic link; the light readings are not written to it"),
            std::string::npos)
      << r.err;

  std::filesystem::remove(dir + "/light.log");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  run("SaveLight();\n1\n1\n", "light=50");
  struct stat info {};
  ASSERT_EQ(::stat((dir + "/light.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
  EXPECT_EQ(log_text(), block(1, 50));
}

// Another program appending to light.log at the same time loses nothing,
// and neither does the light log.
TEST_F(SensorConsole, LightLogSharesTheFileWithAnotherWriter) {
  std::atomic<bool> stop{false};
  int written = 0;
  std::thread other([&] {
    const int fd = ::open((dir + "/light.log").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    while (!stop) {
      const std::string line = "other " + std::to_string(written) + "\n";
      ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      ++written;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::close(fd);
  });
  run("SaveLight();\n1\n3\n", "light=33");
  stop = true;
  other.join();

  std::string ours;
  int next_other = 0;
  std::istringstream lines(log_text());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("other ", 0) == 0) {
      EXPECT_EQ(line, "other " + std::to_string(next_other++));
    } else {
      ours += line + "\n";
    }
  }
  EXPECT_EQ(next_other, written);
  EXPECT_EQ(ours, block(1, 33) + block(2, 33) + block(3, 33));
}

// The light sensor's set-ups on IN_3 as the brick received them: the sensor
// type byte of every SETINPUTMODE for port 2 (0x05 lamp on, 0x06 lamp off).
TEST_F(SensorConsole, LampIsOffAfterEveryLightCommand) {
  run("GetLight();\n1\n1\n"
      "GetLight();\n2\n1\n"
      "GetLight();\n7\n0\n"
      "GetLight();\n1\nnot a number\n"
      "SaveLight();\n1\n1\n"
      "SaveLight();\n2\n-2\n",
      "light=50");
  std::string types;
  std::istringstream log(read_file(dir + "/sim.log"));
  const std::regex light_setup(R"(^\S+ < 80 05 02 (0[56]) 80$)");
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    if (std::regex_match(line, m, light_setup)) types += m[1].str() + " ";
  }
  EXPECT_EQ(types, "05 06 06 06 05 06 05 06 05 06 06 06 ");
}

TEST_F(SensorConsole, TouchPollPrintsOnlyPressedOrReleasedOnceASecond) {
  const ProgramRun r = run("GetTouch();\n4\n", "");  // the world presses it now and then
  const std::regex reading(R"(Second: (\d) Data: (.*)\n)");
  int lines = 0;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), reading); it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1].str(), std::to_string(++lines));
    EXPECT_TRUE((*it)[2].str() == "0" || (*it)[2].str() == "1") << (*it)[2].str();
  }
  EXPECT_EQ(lines, 4);
  EXPECT_GE(r.seconds, 4.0);
  EXPECT_LT(r.seconds, 30.0);
}

// A standalone simulated brick started with --world serves the same fixed
// readings over TCP.
TEST(SensorConsoleOverTcp, StandaloneSimulatedBrickTakesTheWorldAsAnOption) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const std::string sim = tarvik_sim_path();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(sim.c_str(), sim.c_str(), "--listen", "127.0.0.1:0", "--world", "sonar=77,sound=12", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string address;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') address += c;
  ::close(out[0]);

  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "tcp:" + address}};
  options.time_limit_s = 30;
  const ProgramRun r = run_program(tarvik_path(), kSetup + "GetSonar();\n1\nGetSound();\n1\n", options);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_NE(r.out.find("Second: 1 Data: 77 cm\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Second: 1 Data: 12\n"), std::string::npos) << r.out;

  options = {};
  options.args = {"--pty", "--world", "sonar=far"};
  const ProgramRun refused = run_program(sim, "", options);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("sonar must be a whole number from 0 to 255"), std::string::npos) << refused.err;
}

}  // namespace
