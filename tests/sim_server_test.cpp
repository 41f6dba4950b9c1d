// build/tarvik-sim with several clients at once: one brick for all (or each
// its own with --per-client), a client that stops reading is dropped while
// the others are served, clients beyond --max-clients are refused at once,
// silent ones give their places up to newcomers, a taken port is refused, and SIGTERM ends
// it at once whatever its clients are doing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/loopback_socket.h"
#include "support/run_program.h"
#include "support/sim_process.h"

using Bytes = std::vector<uint8_t>;
using namespace testing_support;

namespace {

const Bytes kDeviceInfo = {0x01, 0x9B};

Bytes set_name(const std::string& name) {
  Bytes telegram = {0x01, 0x98};
  telegram.resize(2 + 16, 0x00);
  std::memcpy(telegram.data() + 2, name.data(), name.size());
  return telegram;
}

// One client of the simulator on loopback.
class Client {
 public:
  explicit Client(int port, int receive_buffer = 0) : fd_(connect_loopback(port, receive_buffer)) {}
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool send(const Bytes& telegram) const {
    Bytes framed = {static_cast<uint8_t>(telegram.size()), 0x00};
    framed.insert(framed.end(), telegram.begin(), telegram.end());
    return ::send(fd_, framed.data(), framed.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(framed.size());
  }
  // One reply telegram (without its length bytes), or empty after timeout_ms.
  Bytes receive(int timeout_ms = 5000) const {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < 2 || got.size() < 2u + got[0]) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      uint8_t byte;
      if (::recv(fd_, &byte, 1, 0) != 1) return {};
      got.push_back(byte);
    }
    return Bytes(got.begin() + 2, got.end());
  }
  Bytes ask(const Bytes& telegram) const { return send(telegram) ? receive() : Bytes{}; }
  // True once the simulator closed this connection (within timeout_ms).
  bool closed_by_peer(int timeout_ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    uint8_t sink[65536];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t got = ::recv(fd_, sink, sizeof sink, 0);
      if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

std::string name_in(const Bytes& device_info) {
  if (device_info.size() < 18) return "?";
  return std::string(reinterpret_cast<const char*>(device_info.data() + 3), 15).c_str();
}

int port_of(const SimProcess& sim) { return std::stoi(sim.first_line().substr(sim.first_line().rfind(':') + 1)); }

TEST(SimServer, AllClientsDriveTheOneBrickUnlessEachAsksForItsOwn) {
  struct Case {
    const char* option;  // none: the default
    bool shared;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"--shared", true}, Case{"--per-client", false}}) {
    SCOPED_TRACE(c.option ? c.option : "default");
    SimProcess sim;
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--name", "Start"};
    if (c.option) args.push_back(c.option);
    ASSERT_TRUE(sim.start(tarvik_sim_path(), args));
    Client first(port_of(sim));
    Client second(port_of(sim));
    ASSERT_TRUE(first.connected() && second.connected());
    // The first one idle with its connection open holds nobody up.
    EXPECT_EQ(name_in(second.ask(kDeviceInfo)), "Start");
    EXPECT_EQ(second.ask(set_name("Second")).size(), 3u);
    EXPECT_EQ(name_in(first.ask(kDeviceInfo)), c.shared ? "Second" : "Start");
    EXPECT_EQ(name_in(second.ask(kDeviceInfo)), "Second");
  }
}

TEST(SimServer, AClientThatNeverReadsIsDroppedWhileAnotherIsServed) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--listen", "127.0.0.1:0"}));
  Client flooder(port_of(sim), 4096);
  Client reader(port_of(sim));
  ASSERT_TRUE(flooder.connected() && reader.connected());
  std::atomic<bool> cut_off{false};
  std::thread flood([&] {
    const Bytes battery = {0x02, 0x00, 0x00, 0x0B};  // framed GETBATTERYLEVEL, reply asked
    Bytes many;
    for (int i = 0; i < 1024; ++i) many.insert(many.end(), battery.begin(), battery.end());
    // Sends until the simulator hangs up (a reset, or a broken pipe).
    while (::send(flooder.fd(), many.data(), many.size(), MSG_NOSIGNAL) > 0) {
    }
    cut_off = true;
  });
  // The reader is answered all along, until the flooder is cut off (its
  // replies are never read here: reading them would make it a reader).
  const auto start = std::chrono::steady_clock::now();
  int answered = 0;
  while (!cut_off && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    answered += reader.ask(kDeviceInfo).size() == 33;
  EXPECT_TRUE(cut_off);
  EXPECT_GT(answered, 0);
  if (!cut_off) ::shutdown(flooder.fd(), SHUT_RDWR);
  flood.join();
  EXPECT_EQ(reader.ask(kDeviceInfo).size(), 33u);
}

TEST(SimServer, AClientBeyondTheLimitIsRefusedAtOnce) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--max-clients", "1"}));
  Client first(port_of(sim));
  ASSERT_EQ(first.ask(kDeviceInfo).size(), 33u);
  Client second(port_of(sim));
  EXPECT_TRUE(second.closed_by_peer(5000));
  EXPECT_EQ(first.ask(kDeviceInfo).size(), 33u);
}

TEST(SimServer, MaxClientsAndIdleTimeoutMustBeInRange) {
  struct Case {
    const char* option;
    const char* value;
  };
  const Case cases[] = {{"--max-clients", "0"},     {"--max-clients", "-1"},   {"--max-clients", "x"},
                        {"--max-clients", "100000"}, {"--idle-timeout", "-1"}, {"--idle-timeout", "1.5"},
                        {"--idle-timeout", "86401"}, {"--idle-timeout", ""}};
  for (const Case& c : cases) {
    const ProgramRun run = run_tarvik_sim({"--listen", "127.0.0.1:0", c.option, c.value});
    EXPECT_EQ(run.exit_code, 2) << c.option << " " << c.value;
    EXPECT_EQ(run.err.rfind(std::string("tarvik-sim: ") + c.option + " needs ", 0), 0u) << run.err;
  }
}

// Clients that connect and say nothing give their places up to newcomers
// once silent for the idle time, so they cannot lock every other client out;
// one that keeps talking keeps its place.
TEST(SimServer, SilentClientsLoseTheirSlots) {
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--max-clients", "9", "--idle-timeout", "2"}));
  const int port = port_of(sim);
  Client talker(port);
  ASSERT_EQ(talker.ask(kDeviceInfo).size(), 33u);
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<Client>(port));
  // Every place is taken, by clients silent for less than the idle time.
  EXPECT_TRUE(Client(port).closed_by_peer(10000));

  std::atomic<bool> talking{true};
  std::atomic<int> answered{0}, unanswered{0};
  std::thread talk([&] {
    while (talking) {
      (talker.ask(kDeviceInfo).size() == 33u ? answered : unanswered)++;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Newcomers are served as the silent clients give way, the one silent
  // longest first; tried until each gets in (bounded by a hang guard).
  std::vector<std::unique_ptr<Client>> newcomers;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (newcomers.size() < silent.size() && std::chrono::steady_clock::now() < give_up) {
    auto newcomer = std::make_unique<Client>(port);
    if (newcomer->ask(kDeviceInfo).size() == 33u) {
      EXPECT_TRUE(silent[newcomers.size()]->closed_by_peer(10000)) << newcomers.size();
      newcomers.push_back(std::move(newcomer));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(newcomers.size(), silent.size());
  talking = false;
  talk.join();
  EXPECT_GT(answered, 0);
  EXPECT_EQ(unanswered, 0);
  EXPECT_EQ(talker.ask(kDeviceInfo).size(), 33u);
}

// A port another program listens on is refused with the system's reason,
// for the brick's port and the live page's alike.
TEST(SimServer, ATakenPortIsRefusedWithTheSystemsReason) {
  SimProcess first;
  ASSERT_TRUE(first.start(tarvik_sim_path(), {"--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"}));
  ASSERT_TRUE(first.wait_for_lines(1, 10000));
  const std::string brick_port = std::to_string(port_of(first));
  const std::string url = first.output().substr(0, first.output().find('\n'));
  const std::string page_port = url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--listen", "127.0.0.1:" + brick_port},
       "tarvik-sim: cannot listen on 127.0.0.1:" + brick_port + ": address already in use\n"},
      {{"--listen", "127.0.0.1:0", "--http", "127.0.0.1:" + page_port},
       "tarvik-sim: the live page cannot listen on 127.0.0.1:" + page_port + ": address already in use\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_tarvik_sim(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.error;
    EXPECT_TRUE(run.err.ends_with(c.error)) << run.err;
  }
  EXPECT_EQ(first.stop(), 0);
}

// However it is wedged (a client flooding it without reading, another idle,
// replies held back by latency), SIGTERM ends it at once.
TEST(SimServer, SigtermEndsAWedgedSimulatorAtOnce) {
  for (const std::string medium : {"tcp", "pty"}) {
    SCOPED_TRACE(medium);
    SimProcess sim;
    std::vector<std::string> args = {"--latency", "3000"};
    if (medium == "tcp") {
      args.insert(args.end(), {"--listen", "127.0.0.1:0"});
    } else {
      args.push_back("--pty");
    }
    ASSERT_TRUE(sim.start(tarvik_sim_path(), args));
    std::vector<std::unique_ptr<Client>> clients;
    int pty = -1;
    Bytes requests;
    for (int i = 0; i < 2000; ++i) requests.insert(requests.end(), {0x02, 0x00, 0x01, 0x9B});
    if (medium == "tcp") {
      for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<Client>(port_of(sim), 4096));
      ::send(clients[0]->fd(), requests.data(), requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      pty = ::open(sim.first_line().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      ASSERT_GE(pty, 0);
      [[maybe_unused]] const ssize_t w = ::write(pty, requests.data(), requests.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.stop(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // Generous for a loaded machine; an idle one takes a few milliseconds.
    EXPECT_LT(took, std::chrono::seconds(1));
    if (pty >= 0) ::close(pty);
  }
}

}  // namespace
