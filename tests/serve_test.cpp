// `tarvik serve` end to end over the simulated brick: clients of the framing
// endpoint and of the HTTP API share one brick, each getting its own
// replies; the token guards both places; motors stop when their controller
// goes quiet and when serving ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include <tarvik/brick.h>
#include <tarvik/context.h>

#include "server/brick_turns.h"
#include "support/framed_exchange.h"
#include "support/http_peer.h"
#include "support/loopback_socket.h"
#include "support/run_program.h"
#include "support/sim_log.h"
#include "support/sim_process.h"

namespace {

using testing_support::HttpPeer;
using testing_support::port_after;
using testing_support::status_of;
using testing_support::ProgramOptions;
using testing_support::SimProcess;

// One request, the whole response (the server closes after each).
std::string http(int port, const std::string& method, const std::string& path, const std::string& body = "",
                 const std::string& headers = "") {
  HttpPeer peer(port);
  if (!peer.connected() || !peer.send(testing_support::request_text(port, method, path, body, headers))) return "";
  return peer.read_to_end(10000) ? peer.received() : "";
}

const std::string kJson = "Content-Type: application/json\r\n";

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing_support::make_temp_dir();
    log_path_ = folder_ + "/brick.log";
    ::setenv("TARVIK_BRICKS", "sim", 1);
    ::setenv("TARVIK_SIM_LOG", log_path_.c_str(), 1);
  }
  void TearDown() override {
    serve_.stop();
    ::unsetenv("TARVIK_SIM_LOG");
  }

  // Starts serve on free loopback ports; true once both places are open.
  bool start(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"serve", "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"};
    args.insert(args.end(), more.begin(), more.end());
    if (!serve_.start(testing_support::tarvik_path(), args)) return false;
    if (!serve_.wait_for_lines(1, 10000)) return false;
    listen_port_ = port_after(serve_.first_line(), "on 127.0.0.1:");
    http_port_ = port_after(serve_.output(), "http://127.0.0.1:");
    return listen_port_ > 0 && http_port_ > 0;
  }

  // A tarvik command (none: the console) through the framing endpoint, fed input.
  testing_support::ProgramRun through_serve(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                                            const std::string& input = "") {
    ProgramOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    options.env["TARVIK_BRICKS"] = "tcp:127.0.0.1:" + std::to_string(listen_port_);
    options.unset_env = {"TARVIK_SIM_LOG"};
    options.time_limit_s = 30;
    return testing_support::run_program(testing_support::tarvik_path(), input, options);
  }

  // The brick's log, telegram by telegram, once pred accepts it whole (up
  // to ten seconds); empty when it never does.
  template <class Pred>
  std::vector<testing_support::LoggedTelegram> log_when(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      auto log = testing_support::parse_sim_log(testing_support::read_file(log_path_));
      if (pred(log)) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }
  // The log once it holds a telegram that pred accepts.
  template <class Pred>
  std::vector<testing_support::LoggedTelegram> log_once(Pred pred) {
    return log_when([&](const auto& log) { return std::any_of(log.begin(), log.end(), pred); });
  }

  std::string folder_, log_path_;
  SimProcess serve_;
  int listen_port_ = -1, http_port_ = -1;
};

// SETOUTPUTSTATE for port (0 A, 1 B, 2 C) at power.
bool sets_power(const testing_support::LoggedTelegram& t, int port, int power) {
  return t.received && t.bytes.size() > 3 && t.bytes[1] == 0x04 && t.bytes[2] == port &&
         static_cast<int8_t>(t.bytes[3]) == power;
}

TEST_F(ServeTest, ClientsAtOnceEachGetTheirOwnRepliesAsADirectRunWould) {
  ProgramOptions direct;
  direct.args = {"list"};
  direct.unset_env = {"TARVIK_SIM_LOG"};
  const auto list_direct = testing_support::run_program(testing_support::tarvik_path(), "", direct);
  direct.args = {"info"};
  const auto info_direct = testing_support::run_program(testing_support::tarvik_path(), "", direct);
  ASSERT_EQ(list_direct.exit_code, 0) << list_direct.err;
  ASSERT_TRUE(start());

  // A program of its own on a raw connection asks each motor's state again
  // and again while the consoles list and ask; every reply names its port.
  auto raw = std::async(std::launch::async, [this] {
    const int fd = testing_support::connect_loopback(listen_port_);
    testing_support::bound_reply_waits(fd, 30000);
    int wrong = 0;
    for (int i = 0; i < 60; ++i) {
      const uint8_t port = static_cast<uint8_t>(i % 3);
      const auto reply = testing_support::framed_exchange(fd, {0x00, 0x06, port});
      if (reply.size() < 4) return -1;
      if (reply[0] != 0x02 || reply[1] != 0x06 || reply[3] != port) ++wrong;
    }
    ::close(fd);
    return wrong;
  });
  std::vector<std::future<testing_support::ProgramRun>> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back(std::async(std::launch::async, [this] { return through_serve({"list"}); }));
    runs.push_back(std::async(std::launch::async, [this] { return through_serve({"info"}); }));
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto run = runs[i].get();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, i % 2 == 0 ? list_direct.out : info_direct.out);
  }
  EXPECT_EQ(raw.get(), 0);
}

// The console from the connection menu to ">>>", asking the brick's status
// twice, then leaving.
const std::string kConsoleScript = "1\nn\n0\n1\n2\n0\n1\n2\n3\nGetStatus();\nGetStatus();\nExit();\n";

// The battery drifts with the simulated brick's clock; all else it says is fixed.
std::string battery_masked(const std::string& out) {
  return std::regex_replace(out, std::regex("Battery Level: ?[0-9]+"), "Battery Level:N");
}

// A program on the public Python API: the brick its argument names, asked
// its name, its files and a motor's count after a reset.
const std::string kPythonProgram = R"(import sys
import tarvik
brick = tarvik.Brick.open(tarvik.parse_spec(sys.argv[1]), context=tarvik.Context(search_bluetooth=False))
print(brick.name())
for entry in brick.files():
    print(entry.name, entry.size)
motor = brick.motor(tarvik.Port.B)
motor.reset_rotation()
print(motor.rotation)
brick.close()
)";

TEST_F(ServeTest, TwoConsolesAListAndAPythonProgramAtOnceEachGetWhatADirectRunGets) {
  const std::string package = std::string(TARVIK_BUILD_DIR) + "/python";
  if (!std::ifstream(package + "/tarvik/__init__.py")) GTEST_SKIP() << "the Python package is not built";
  const std::string script = folder_ + "/ask.py";
  std::ofstream(script) << kPythonProgram;
  ProgramOptions python;
  python.env["PYTHONPATH"] = package;
  python.env["PYTHONDONTWRITEBYTECODE"] = "1";
  python.unset_env = {"TARVIK_SIM_LOG"};
  python.time_limit_s = 30;
  auto run_python = [python, script](const std::string& where) mutable {
    python.args = {"python3", script, where};
    return testing_support::run_program("/usr/bin/env", "", python);
  };
  ProgramOptions direct;
  direct.unset_env = {"TARVIK_SIM_LOG"};
  const auto console_direct = testing_support::run_program(testing_support::tarvik_path(), kConsoleScript, direct);
  direct.args = {"list"};
  const auto list_direct = testing_support::run_program(testing_support::tarvik_path(), "", direct);
  const auto python_direct = run_python("sim");
  ASSERT_EQ(console_direct.exit_code, 0) << console_direct.err;
  ASSERT_NE(console_direct.out.find("Rotation"), std::string::npos) << console_direct.out;
  ASSERT_EQ(list_direct.exit_code, 0) << list_direct.err;
  ASSERT_EQ(python_direct.exit_code, 0) << python_direct.err;
  ASSERT_TRUE(start());

  const std::string here = "tcp:127.0.0.1:" + std::to_string(listen_port_);
  auto console = [this] { return through_serve({}, {}, kConsoleScript); };
  auto first = std::async(std::launch::async, console);
  auto second = std::async(std::launch::async, console);
  auto list = std::async(std::launch::async, [this] { return through_serve({"list"}); });
  auto program = std::async(std::launch::async, [&] { return run_python(here); });
  for (auto* run : {&first, &second}) {
    const auto ended = run->get();
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
    EXPECT_EQ(battery_masked(ended.out), battery_masked(console_direct.out));
  }
  const auto listed = list.get();
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out, list_direct.out);
  const auto asked = program.get();
  EXPECT_EQ(asked.exit_code, 0) << asked.err;
  EXPECT_EQ(asked.out, python_direct.out);
}

TEST(BrickTurns, AClientWithManyCallsWaitingLetsAnotherInAfterEachOfThem) {
  tarvik::Context context{tarvik::Settings{}};
  auto opened = tarvik::Brick::open(context, tarvik::Sim{});
  ASSERT_TRUE(opened) << opened.error().message();
  tarvik::Brick brick = std::move(opened).value();
  std::vector<int> order;
  std::mutex order_mutex;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    server::BrickTurns turns(brick);
    const auto busy = turns.new_client();
    const auto other = turns.new_client();
    auto note = [&](int who) {
      std::lock_guard lock(order_mutex);
      order.push_back(who);
    };
    // The first call holds the brick until the others are all queued; they
    // are posted once it runs, so the brick's thread has taken it from its
    // queue whenever that thread gets to run.
    std::promise<void> running;
    ASSERT_TRUE(turns.post(busy, [&, released](tarvik::Brick&) {
      running.set_value();
      released.wait();
      note(1);
    }));
    running.get_future().wait();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(turns.post(busy, [&](tarvik::Brick&) { note(1); }));
    ASSERT_TRUE(turns.post(other, [&](tarvik::Brick&) { note(2); }));
    ASSERT_TRUE(turns.post(other, [&](tarvik::Brick&) { note(2); }));
    release.set_value();
    EXPECT_TRUE(turns.call(other, [](tarvik::Brick&) { return true; }, false));
    EXPECT_TRUE(turns.call(busy, [](tarvik::Brick&) { return true; }, false));
  }
  // Busy's second call came before other's first; from then on they alternate.
  EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 1, 2, 1}));
}

// The endpoint's fast path: a caller runs its call itself only while the
// brick is free and nobody waits, and a call posted meanwhile waits for it.
TEST(BrickTurns, ACallerRunsItsOwnCallOnlyWhenTheBrickIsFreeAndNobodyWaits) {
  tarvik::Context context{tarvik::Settings{}};
  auto opened = tarvik::Brick::open(context, tarvik::Sim{});
  ASSERT_TRUE(opened) << opened.error().message();
  tarvik::Brick brick = std::move(opened).value();
  server::BrickTurns turns(brick);
  const auto client = turns.new_client();
  std::thread::id ran_on;
  EXPECT_TRUE(turns.run_if_free([&](tarvik::Brick&) { ran_on = std::this_thread::get_id(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  std::atomic<bool> inside{false}, overlapped{false};
  std::promise<void> posted_ran;
  EXPECT_TRUE(turns.run_if_free([&](tarvik::Brick&) {
    inside = true;
    ASSERT_TRUE(turns.post(client, [&](tarvik::Brick&) {
      overlapped = inside.load();
      posted_ran.set_value();
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the brick's thread's chance to break in
    inside = false;
  }));
  posted_ran.get_future().wait();
  EXPECT_FALSE(overlapped) << "a posted call ran beside the caller's";

  // A call in hand on the brick's thread: no caller runs its own.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  ASSERT_TRUE(turns.post(client, [&, released](tarvik::Brick&) {
    holding.set_value();
    released.wait();
  }));
  holding.get_future().wait();
  bool ran = false;
  EXPECT_FALSE(turns.run_if_free([&](tarvik::Brick&) { ran = true; }));
  release.set_value();
  EXPECT_TRUE(turns.call(turns.new_client(), [](tarvik::Brick&) { return true; }, false));
  EXPECT_FALSE(ran);
}

TEST_F(ServeTest, TheTokenGuardsBothPlacesAndRefusalsChangeNothing) {
  const std::string token_file = folder_ + "/token";
  const std::string token = "0123456789abcdef0123456789abcdef";
  std::ofstream(token_file) << token << "\n";
  ::chmod(token_file.c_str(), 0644);
  {
    ProgramOptions options;
    options.args = {"serve", "--listen", "127.0.0.1:0", "--token-file", token_file};
    const auto refused = testing_support::run_program(testing_support::tarvik_path(), "", options);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("others may read or change it"), std::string::npos) << refused.err;
  }
  ::chmod(token_file.c_str(), 0600);
  ASSERT_TRUE(start({"--token-file", token_file}));
  // A token kept in a file is a secret serve does not show.
  ASSERT_TRUE(serve_.wait_for_lines(2, 10000)) << serve_.output();
  const std::string shown = serve_.first_line() + "\n" + serve_.output();
  EXPECT_EQ(shown.find(token), std::string::npos) << shown;
  EXPECT_NE(shown.find("token in " + token_file), std::string::npos) << shown;

  // The framing endpoint: nothing without the token line, all with it.
  EXPECT_NE(through_serve({"list"}).exit_code, 0);
  EXPECT_NE(through_serve({"list"}, {{"TARVIK_TOKEN", "fedcba9876543210fedcba9876543210"}}).exit_code, 0);
  const auto listed = through_serve({"list"}, {{"TARVIK_TOKEN_FILE", token_file}});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;

  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  struct Case {
    const char* what;
    std::string method, path, body, headers;
    int status;
  };
  const std::vector<Case> refused{
      {"no token", "POST", "/api/files/x.txt", "abc", "", 401},
      {"a wrong token", "POST", "/api/files/x.txt", "abc", "Authorization: Bearer " + std::string(32, 'f') + "\r\n", 401},
      {"another site's page", "POST", "/api/files/x.txt", "abc", bearer + "Origin: http://evil.example\r\n", 403},
      {"a change by GET", "GET", "/api/motors/B", "", bearer, 405},
      {"an upload too large", "POST", "/api/files/x.txt", std::string(300 * 1024, 'x'), bearer, 413},
      {"a head too large", "GET", "/api/info", "", bearer + "X-Pad: " + std::string(9000, 'p') + "\r\n", 431},
  };
  for (const Case& c : refused) EXPECT_EQ(status_of(http(http_port_, c.method, c.path, c.body, c.headers)), c.status) << c.what;
  const std::string files = http(http_port_, "GET", "/api/files", "", bearer);
  EXPECT_EQ(status_of(files), 200);
  EXPECT_EQ(files.find("x.txt"), std::string::npos) << "a refused upload left a file";

  // The page takes the token once from its address and keeps it in a cookie.
  const std::string page = http(http_port_, "GET", "/?token=" + token);
  EXPECT_EQ(status_of(page), 200);
  EXPECT_NE(page.find("Set-Cookie: tarvik_token=" + token + "; HttpOnly; SameSite=Strict"), std::string::npos);
  EXPECT_EQ(status_of(http(http_port_, "POST", "/api/files/x.txt", "abc", "Cookie: tarvik_token=" + token + "\r\n")), 200);
  EXPECT_NE(through_serve({"list"}, {{"TARVIK_TOKEN", token}}).out.find("x.txt"), std::string::npos);
}

TEST_F(ServeTest, BodiesAndNamesOfTheWrongShapeAreRefusedAndServingGoesOn) {
  ASSERT_TRUE(start());
  struct Case {
    std::string method, path, body;
    int status;
  };
  const std::vector<Case> cases{
      {"POST", "/api/motors/B", R"({"power":"fast"})", 400},
      {"POST", "/api/motors/B", "[60]", 400},
      {"POST", "/api/motors/B", "power=60", 400},
      {"POST", "/api/motors/B", R"({"power":101})", 400},
      {"POST", "/api/motors/D", R"({"power":10})", 404},
      {"POST", "/api/sensors/9", R"({"kind":"touch"})", 404},
      {"POST", "/api/sensors/1", R"({"kind":"radar"})", 400},
      {"POST", "/api/messages/11", R"({"text":"hi"})", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(http(http_port_, c.method, c.path, c.body)), c.status) << c.path << " " << c.body;
  // Escapes that are none stay as they are, and a name the brick refuses is its refusal.
  EXPECT_GE(status_of(http(http_port_, "GET", "/api/files/%zz%4")), 400);
  EXPECT_EQ(status_of(http(http_port_, "GET", "/api/info")), 200);
}

TEST_F(ServeTest, MotorsRunOnlyWhileTheirControllerIsHeard) {
  ASSERT_TRUE(start());
  // Heartbeats keep the motor running.
  ASSERT_EQ(status_of(http(http_port_, "POST", "/api/motors/B", R"({"power":60})", kJson)), 200);
  const auto began = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(1800)) {
    EXPECT_EQ(status_of(http(http_port_, "POST", "/api/heartbeat", "{}", kJson)), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  auto log = testing_support::parse_sim_log(testing_support::read_file(log_path_));
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const auto& t) { return sets_power(t, 1, 0); }))
      << "stopped while its controller was heard";
  // Silence stops it, no sooner than the limit after the last word.
  log = log_once([](const auto& t) { return sets_power(t, 1, 0); });
  ASSERT_FALSE(log.empty()) << "the motor never stopped";
  const std::string state = http(http_port_, "GET", "/api/sensors");
  (void)state;
  // SIGTERM while a motor runs: it stops before serve ends.
  ASSERT_EQ(status_of(http(http_port_, "POST", "/api/motors/A", R"({"power":-40})", kJson)), 200);
  serve_.send_signal(SIGTERM);
  int exit_code = -1;
  ASSERT_TRUE(serve_.exited_within(10000, exit_code));
  EXPECT_EQ(exit_code, 0);
  log = testing_support::parse_sim_log(testing_support::read_file(log_path_));
  int last_power_a = 99;
  for (const auto& t : log)
    if (t.received && t.bytes.size() > 3 && t.bytes[1] == 0x04 && t.bytes[2] == 0) last_power_a = static_cast<int8_t>(t.bytes[3]);
  EXPECT_EQ(last_power_a, 0);
}

// SETOUTPUTSTATE received for port at power, -1 when the log has none.
int set_at(const std::vector<testing_support::LoggedTelegram>& log, int port, int power, std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i)
    if (sets_power(log[i], port, power)) return static_cast<int>(i);
  return -1;
}

// A drive's wheels go in one turn: their telegrams reach the brick next to
// each other, whoever else polls meanwhile. A body with any motor's command
// wrong sends nothing, not even the commands that were right.
TEST_F(ServeTest, SeveralMotorsInOneRequestGoBackToBackAndABadBodySendsNothing) {
  ASSERT_TRUE(start());
  std::atomic<bool> driving{true};
  std::atomic<int> framing_polls{0}, api_polls{0};
  auto framing_poll = std::async(std::launch::async, [&] {
    const int fd = testing_support::connect_loopback(listen_port_);
    testing_support::bound_reply_waits(fd, 10000);
    while (driving &&
           testing_support::framed_exchange(fd, {0x00, 0x06, static_cast<uint8_t>(framing_polls % 3)}).size() > 3)
      ++framing_polls;
    ::close(fd);
    return framing_polls.load();
  });
  auto api_poll = std::async(std::launch::async, [&] {
    while (driving && status_of(http(http_port_, "GET", "/api/info")) == 200) ++api_polls;
    return api_polls.load();
  });
  // Both pollers are under way before the drive starts, however late a
  // loaded machine runs their threads.
  const auto polling = std::chrono::steady_clock::now();
  while ((framing_polls == 0 || api_polls == 0) && std::chrono::steady_clock::now() - polling < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  HttpPeer stream(http_port_);  // the readings' own calls, ten a second
  ASSERT_TRUE(stream.send(testing_support::request_text(http_port_, "GET", "/api/events")));
  ASSERT_TRUE(stream.read_until("data:", 10000));

  for (int power = 50; power < 60; ++power) {
    const std::string body = power % 2 ? R"({"B": {"power": )" + std::to_string(power) + R"(}, "A": {"power": -)" +
                                             std::to_string(power) + "}}"
                                       : R"({"A": {"action": "brake"}, "B": {"power": 0}})";
    EXPECT_EQ(status_of(http(http_port_, "POST", "/api/motors", body, kJson)), 200) << body;
  }
  driving = false;
  EXPECT_GT(framing_poll.get(), 0);
  EXPECT_GT(api_poll.get(), 0);
  auto log = testing_support::parse_sim_log(testing_support::read_file(log_path_));
  std::size_t from = 0;
  for (int power = 50; power < 60; ++power) {
    const int a = set_at(log, 0, power % 2 ? -power : 0, from), b = set_at(log, 1, power % 2 ? power : 0, from);
    ASSERT_GE(a, 0) << "A's telegram of request " << power;
    ASSERT_GE(b, 0) << "B's telegram of request " << power;
    EXPECT_EQ(std::abs(a - b), 1) << "something came between A and B in request " << power;
    from = static_cast<std::size_t>(std::max(a, b)) + 1;
  }

  struct Case {
    const char* what;
    std::string body, headers;
    int status;
  };
  const std::vector<Case> refused{
      {"a power out of range", R"({"A": {"power": 50}, "B": {"power": 101}})", kJson, 400},
      {"no such motor", R"({"A": {"power": 50}, "D": {"power": 10}})", kJson, 400},
      {"a power of the wrong kind", R"({"A": {"power": 50}, "B": {"power": "fast"}})", kJson, 400},
      {"a command that is no object", R"({"A": {"power": 50}, "B": 60})", kJson, 400},
      {"no such action", R"({"A": {"power": 50}, "B": {"action": "spin"}})", kJson, 400},
      {"no motor", "{}", kJson, 400},
      {"no object", R"([{"A": {"power": 50}}])", kJson, 400},
      {"cut short", R"({"A": {"power": 50})", kJson, 400},
      {"another site's page", R"({"A": {"power": 50}})", kJson + "Origin: http://evil.example\r\n", 403},
  };
  for (const Case& c : refused)
    EXPECT_EQ(status_of(http(http_port_, "POST", "/api/motors", c.body, c.headers)), c.status) << c.what;
  EXPECT_EQ(status_of(http(http_port_, "GET", "/api/motors")), 405);
  // The next good request's telegrams come right after the last brakes, and
  // the watchdog stops both the motors it started once nobody is heard.
  ASSERT_EQ(status_of(http(http_port_, "POST", "/api/motors", R"({"A": {"power": 33}, "C": {"power": -33}})", kJson)), 200);
  log = log_when([&](const auto& now) {
    const int c = set_at(now, 2, -33);
    return c >= 0 && set_at(now, 0, 0, static_cast<std::size_t>(c)) >= 0 && set_at(now, 2, 0, static_cast<std::size_t>(c)) >= 0;
  });
  ASSERT_FALSE(log.empty()) << "the watchdog left A or C running";
  const int a = set_at(log, 0, 33, from);
  ASSERT_GE(a, 0);
  for (std::size_t i = from; i < static_cast<std::size_t>(a); ++i)
    EXPECT_FALSE(log[i].received && log[i].bytes.size() > 1 && log[i].bytes[1] == 0x04) << "a refused body set a motor";
}

// The dashboard in a headless browser: it names the brick, lists its files,
// plots the readings of the ports set up and counts the motor's turns.
TEST_F(ServeTest, TheDashboardShowsTheBrickItsFilesReadingsAndTurns) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  ::setenv("TARVIK_SIM_WORLD", "sonar=87", 1);
  const bool started = start();
  ::unsetenv("TARVIK_SIM_WORLD");
  ASSERT_TRUE(started);
  ASSERT_EQ(status_of(http(http_port_, "POST", "/api/sensors/4", R"({"kind":"ultrasonic"})", kJson)), 200);
  ASSERT_EQ(status_of(http(http_port_, "POST", "/api/motors/B", R"({"power":60})", kJson)), 200);
  ASSERT_FALSE(log_once([](const auto& t) { return sets_power(t, 1, 60); }).empty());

  const std::string profile = testing_support::make_temp_dir();
  std::string command = "timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                        "--disable-component-update --disable-sync --user-data-dir='" + profile + "'";
  if (::geteuid() == 0) command += " --no-sandbox";  // chromium refuses root otherwise
  command += " --virtual-time-budget=8000 --dump-dom 'http://127.0.0.1:" + std::to_string(http_port_) +
             "/?updates=20' >'" + profile + "/dom.html' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string dom = testing_support::read_file(profile + "/dom.html");
  EXPECT_NE(dom.find("data-updates=\"20\""), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("id=\"name\">NXT<"), std::string::npos);
  EXPECT_NE(dom.find("id=\"arenapanel\" hidden"), std::string::npos) << "a brick in no arena shows none";
  EXPECT_NE(dom.find(">Demo.rxe<"), std::string::npos);
  EXPECT_NE(dom.find("id=\"value4\">87<"), std::string::npos);
  EXPECT_NE(dom.find("id=\"plot4\" width=\"240\" height=\"80\" data-points=\"20\""), std::string::npos);
  const std::size_t count = dom.find("id=\"countB\">");
  ASSERT_NE(count, std::string::npos);
  EXPECT_GT(std::atoi(dom.c_str() + count + 12), 0);
}

}  // namespace
