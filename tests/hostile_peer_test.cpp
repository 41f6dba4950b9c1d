// The console against peers that never stop sending: a device that streams
// bytes for ever, a TCP peer that answers the name probe and then floods,
// in valid frames or zeros. The connection fails within seconds with a
// reason on standard error, and the program then waits without spending
// the processor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/run_program.h"

using Bytes = std::vector<uint8_t>;
using namespace testing_support;

namespace {

// The menu's search, then the rest of the set-up: the port roles.
const char kSearch[] = "1\n";
const char kSetupAfterSearch[] = "n\n0\n1\n2\n0\n1\n2\n3\n";

TEST(HostilePeer, ADeviceThatNeverStopsSendingFailsTheConnection) {
  for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
    ProgramOptions options;
    options.env["TARVIK_BRICKS"] = "serial:" + device;
    options.time_limit_s = 30;
    const ProgramRun run = run_program(tarvik_path(), "1\nn\n", options);
    EXPECT_FALSE(run.timed_out) << device;
    EXPECT_LT(run.seconds, 10) << device;
    EXPECT_NE(run.out.find("NXT Connection Failed!"), std::string::npos) << device << run.out;
    EXPECT_NE(run.err.find("tarvik: TARVIK_BRICKS entry serial:" + device +
                           ": no answer to the probe: the link is out of step"),
              std::string::npos)
        << device << run.err;
  }
}

// A brick on loopback that answers GET DEVICE INFO once, then sends unit
// again and again until the test ends. It is backed up once a send finds the
// socket full: the console has that much unread, more than any late reply.
class FloodingPeer {
 public:
  explicit FloodingPeer(Bytes unit) : unit_(std::move(unit)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 1) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FloodingPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
  }
  int port() const { return port_; }
  std::size_t sent() const { return sent_; }
  bool wait_backed_up(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return backed_up_changed_.wait_for(lock, limit, [this] { return backed_up_; });
  }

 private:
  void serve() {
    pollfd p{listen_fd_, POLLIN, 0};
    while (!stop_ && ::poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    uint8_t request[4];
    if (fd < 0 || ::recv(fd, request, sizeof request, MSG_WAITALL) != 4) return;
    Bytes info(2 + 33, 0x00);
    info[0] = 33;
    info[2] = 0x02;
    info[3] = 0x9B;
    const char name[] = "Flood";
    std::copy(name, name + 5, info.begin() + 5);
    ::send(fd, info.data(), info.size(), MSG_NOSIGNAL);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    while (!stop_) {
      const ssize_t w = ::send(fd, unit_.data(), unit_.size(), MSG_NOSIGNAL);
      if (w > 0) {
        sent_ += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno != EAGAIN) break;
      if (w < 0) {
        const std::lock_guard lock(mutex_);
        backed_up_ = true;
        backed_up_changed_.notify_all();
      }
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 50);
    }
    ::close(fd);
  }

  Bytes unit_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::mutex mutex_;
  std::condition_variable backed_up_changed_;
  bool backed_up_ = false;
};

// The console as a child whose standard input stays open.
struct Console {
  pid_t pid = -1;
  int input = -1;
  std::string out_path, err_path;

  explicit Console(const std::string& bricks) {
    const std::string dir = make_temp_dir();
    out_path = dir + "/out";
    err_path = dir + "/err";
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    // Made before the fork: the flooding peer's thread runs meanwhile, and
    // the child may not allocate.
    ProgramOptions options;
    options.env = {{"TARVIK_BRICKS", bricks}};
    std::vector<std::string> environment = environment_with(options);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string path = tarvik_path();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    input = in[1];
  }
  ~Console() {
    if (input >= 0) ::close(input);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void type(const std::string& text) const { ASSERT_EQ(::write(input, text.data(), text.size()), ssize_t(text.size())); }
  bool wait_for_output(const std::string& text, std::chrono::seconds limit) const {
    return wait_for_text(out_path, text, limit);
  }
  bool wait_for_error(const std::string& text, std::chrono::seconds limit) const {
    return wait_for_text(err_path, text, limit);
  }
  static bool wait_for_text(const std::string& path, const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (read_file(path).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Processor time used so far, in clock ticks.
  long cpu_ticks() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
  }
};

TEST(HostilePeer, ATcpPeerThatFloodsAfterTheProbeLosesTheLinkAndCostsNothingAfter) {
  Bytes battery_replies;
  for (int i = 0; i < 100; ++i) battery_replies.insert(battery_replies.end(), {0x05, 0x00, 0x02, 0x0B, 0x00, 0x2C, 0x1E});
  for (const Bytes& unit : {battery_replies, Bytes(4096, 0x00)}) {
    SCOPED_TRACE(unit[0] == 0 ? "zeros" : "valid frames");
    FloodingPeer peer(unit);
    ASSERT_GT(peer.port(), 0);
    Console console("tcp:127.0.0.1:" + std::to_string(peer.port()));
    // While the console asks its next question, the flood fills the socket:
    // on a loaded machine a peer still starting to send is no flood yet.
    console.type(kSearch);
    ASSERT_TRUE(peer.wait_backed_up(std::chrono::seconds(30))) << read_file(console.err_path);
    console.type(kSetupAfterSearch);
    // Through the set-up, its status queries failed, to the command prompt.
    ASSERT_TRUE(console.wait_for_error("tarvik: giving up the link: the other end sent", std::chrono::seconds(30)))
        << read_file(console.err_path);
    ASSERT_TRUE(console.wait_for_output("Battery Level:", std::chrono::seconds(30))) << read_file(console.out_path);
    const long before = console.cpu_ticks();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long spent = console.cpu_ticks() - before;
    EXPECT_LE(spent, ::sysconf(_SC_CLK_TCK) / 10) << "more than 5 % of a core while the peer floods";
    // Nothing more is read from the peer: what it sent stays in the socket.
    EXPECT_GT(peer.sent(), 4096u);
  }
}

}  // namespace
