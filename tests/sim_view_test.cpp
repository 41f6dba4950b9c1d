// Watching the simulated robot: the SVG trace tarvik-sim and the built-in
// brick write, and the live page as headless Chromium shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "commands/motor_control.h"
#include "support/http_peer.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/test_context.h"

using namespace testing_support;

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The points of the picture's path element.
std::vector<std::pair<double, double>> path_points(const std::string& svg) {
  std::smatch found;
  std::vector<std::pair<double, double>> points;
  if (!std::regex_search(svg, found, std::regex("id=\"path\" points=\"([^\"]*)\""))) return points;
  std::istringstream list(found[1].str());
  std::string point;
  while (list >> point) {
    const auto comma = point.find(',');
    points.emplace_back(std::atof(point.c_str()), std::atof(point.c_str() + comma + 1));
  }
  return points;
}

bool well_formed(const std::string& path) { return std::system(("xmllint --noout " + quoted(path)).c_str()) == 0; }

bool wait_for_file(const std::string& path, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Both wheels of the robot as built (left OUT_B, right OUT_A) at power 50
// for ms milliseconds, then coasting, through a brick on a pseudo-terminal.
void drive_forward(const std::string& pty, int ms) {
  ScopedEnv bricks("TARVIK_BRICKS", "serial:" + pty);
  BrickConnection link;
  link_init(link);
  testing_support::TestContext context;  // made after the brick list is set
  link.context = &context.context();
  ASSERT_TRUE(link_open_usb_bt(link));
  motor_forward(link, 1, 50);
  motor_forward(link, 0, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  motor_stop(link, 1, false);
  motor_stop(link, 0, false);
  link_close(link);
}

}  // namespace

TEST(SimTrace, TarvikSimWritesTheArenaAndPathAsWellFormedSvgOnSignalAndAtTheEnd) {
  const std::string dir = make_temp_dir();
  const std::string trace = dir + "/trace.svg";
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--arena", "default", "--trace", trace}));
  drive_forward(sim.first_line(), 400);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // coasting runs down
  sim.send_signal(SIGUSR1);
  ASSERT_TRUE(wait_for_file(trace, 5000));
  EXPECT_TRUE(well_formed(trace));
  const auto driven = path_points(read_file(trace));
  ASSERT_GE(driven.size(), 3u);
  EXPECT_EQ(driven.front(), std::make_pair(500.0, 250.0));  // the default arena's start
  // 400 ms at 450 degrees a second and 11.25 of coasting: 93 mm, along x.
  EXPECT_NEAR(driven.back().first - driven.front().first, 93, 15);
  EXPECT_NEAR(driven.back().second, 250, 1);
  const std::string picture = read_file(trace);
  EXPECT_NE(picture.find("<g id=\"robot\""), std::string::npos);

  std::filesystem::remove(trace);
  EXPECT_EQ(sim.stop(), 0);
  ASSERT_TRUE(std::filesystem::exists(trace)) << "no trace at the end";  // written again at the end
  EXPECT_TRUE(well_formed(trace));
  EXPECT_EQ(path_points(read_file(trace)).back(), driven.back());
  std::filesystem::remove_all(dir);
}

TEST(SimTrace, TheBuiltInBrickDrivesInTheSameWorldAndWritesItsTraceAtExit) {
  const std::string dir = make_temp_dir();
  ProgramOptions options;
  options.env = {{"TARVIK_BRICKS", "sim"}, {"TARVIK_SIM_WORLD", "arena:default,trace:" + dir + "/run.svg"}};
  options.unset_env = {"TARVIK_TRACE", "TARVIK_SIM_LOG"};
  // Bluetooth set-up, no instructions: OUT_A right, OUT_B left, OUT_C other, as the robot is built.
  const auto run = run_program(tarvik_path(), "1\nn\n1\n0\n2\n0\n1\n2\n3\nForward();\n50\n300\nExit();\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(std::filesystem::exists(dir + "/run.svg")) << run.err;
  EXPECT_TRUE(well_formed(dir + "/run.svg"));
  const auto driven = path_points(read_file(dir + "/run.svg"));
  ASSERT_GE(driven.size(), 2u);
  // 300 ms at 450 degrees a second and 11.25 of coasting: 71.5 mm.
  EXPECT_NEAR(driven.back().first - driven.front().first, 71.5, 10);
  std::filesystem::remove_all(dir);
}

TEST(SimTrace, ArenaAndViewOptionsRefuseBadValues) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--pty", "--arena", "/nonexistent/arena.json"}, "cannot open the arena file"},
      {{"--pty", "--arena"}, "--arena needs a file or default"},
      {{"--pty", "--trace"}, "--trace needs a file"},
      {{"--pty", "--http", "127.0.0.1:99999"}, "bad --http address"},
      {{"--pty", "--http", "localhost:"}, "bad --http address"},
      {{"--pty", "--world", "arena:/nonexistent/arena.json"}, "cannot open the arena file"},
  };
  const std::string dir = make_temp_dir();
  const std::string broken = dir + "/broken.json";
  { std::ofstream(broken) << "{\n  \"floor\": 6O\n}\n"; }
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({{"--pty", "--arena", broken}, "broken.json: the arena is not well-formed JSON at line 2, column 13"});
  for (const Case& c : all) {
    const auto run = run_tarvik_sim(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.reason;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // One line and the hint, not the whole usage.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nTry 'tarvik-sim --help'.\n")) << run.err;
    EXPECT_EQ(run.out, "") << c.reason;
  }
  std::filesystem::remove_all(dir);
}

namespace {

// The page's DOM once its script has shown `updates` updates; with 0, as it
// stands when the page has loaded, which is what a screenshot shows.
std::string page_dom(const std::string& url, int updates, const std::string& window = "1280,800") {
  const std::string profile = make_temp_dir();
  const std::string out = profile + "/dom.html";
  std::string command = "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                        "--disable-component-update --disable-sync --user-data-dir=" + quoted(profile);
  if (::geteuid() == 0) command += " --no-sandbox";  // chromium refuses root otherwise
  command += " --window-size=" + window;
  if (updates > 0) command += " --virtual-time-budget=5000";
  command += " --dump-dom " + quoted(updates > 0 ? url + "?updates=" + std::to_string(updates) : url) + " >" +
             quoted(out) + " 2>/dev/null";
  command = "timeout 60 " + command;
  const int status = std::system(command.c_str());
  std::string dom = status == 0 ? read_file(out) : "";
  std::filesystem::remove_all(profile);
  return dom;
}

double data_number(const std::string& dom, const char* name) {
  std::smatch found;
  if (!std::regex_search(dom, found, std::regex(std::string("data-") + name + "=\"([-0-9.]+)\""))) return NAN;
  return std::atof(found[1].str().c_str());
}

}  // namespace

TEST(SimLivePage, ShowsTheRobotInHeadlessChromiumAndMovesWhenADriveRuns) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--arena", "default", "--http", "127.0.0.1:0"}));
  ASSERT_TRUE(sim.wait_for_lines(1, 10000));
  const std::string url = sim.output().substr(0, sim.output().find('\n'));
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;

  const std::string before = page_dom(url, 2);
  ASSERT_NE(before.find("data-updates=\"2\""), std::string::npos) << before.substr(0, 2000);
  EXPECT_NE(before.find("<g id=\"robot\""), std::string::npos);
  EXPECT_NE(before.find("x 500 mm, y 250 mm"), std::string::npos);  // the script's own pose line
  EXPECT_EQ(data_number(before, "x"), 500.0);

  drive_forward(sim.first_line(), 500);
  const std::string after = page_dom(url, 2);
  EXPECT_GT(data_number(after, "x"), 600.0) << after.substr(0, 2000);
  EXPECT_NEAR(data_number(after, "y"), 250.0, 1.0);
  EXPECT_NE(after.find("<g id=\"robot\" transform=\"translate(" ), std::string::npos);
  EXPECT_EQ(sim.stop(), 0);
}

namespace {

bool have_chromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

int http_port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

}  // namespace

// What a headless browser's screenshot shows at once: the brick by its name
// and its state (no "waiting", no "-"), in a window 800 pixels wide without
// a sideways scroll bar, and a heading just below zero as 0.
TEST(SimLivePage, TheFirstPaintShowsTheNamedBrickAndFitsEightHundredPixels) {
  if (!have_chromium()) GTEST_SKIP() << "chromium is not installed";
  const std::string dir = make_temp_dir();
  { std::ofstream(dir + "/tilted.json") << R"({"start": {"x": 500, "y": 250, "heading": -0.2}})"; }
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(),
                        {"--pty", "--name", "Robo7", "--arena", dir + "/tilted.json", "--http", "127.0.0.1:0"}));
  ASSERT_TRUE(sim.wait_for_lines(1, 10000));
  const std::string url = sim.output().substr(0, sim.output().find('\n'));

  const std::string dom = page_dom(url, 0, "800,600");
  ASSERT_NE(dom.find("<body"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<span id=\"brick-name\">Robo7</span>"), std::string::npos) << dom.substr(0, 3000);
  EXPECT_NE(dom.find("<title>Robo7 "), std::string::npos);
  EXPECT_NE(dom.find("TARVIK_BRICKS=serial:" + sim.first_line()), std::string::npos);
  EXPECT_NE(dom.find("x 500 mm, y 250 mm, heading 0\u00b0<"), std::string::npos) << dom.substr(0, 3000);
  EXPECT_EQ(dom.find("heading -0"), std::string::npos);
  EXPECT_EQ(dom.find("waiting for the brick"), std::string::npos);
  EXPECT_EQ(dom.find(">-</"), std::string::npos) << "a value not shown yet";
  EXPECT_NE(dom.find("data-overflow=\"0\""), std::string::npos) << "wider than the window";
  EXPECT_EQ(sim.stop(), 0);
  std::filesystem::remove_all(dir);
}

// Every open page holds an event stream: 500 of them, and the page and the
// state still answer; SIGTERM then ends the simulator at once.
TEST(SimLivePage, FiveHundredEventStreamsLeaveThePageAnsweringAndSigtermEndsItAtOnce) {
  constexpr int kStreams = 500;
  SimProcess sim;
  ASSERT_TRUE(sim.start(tarvik_sim_path(), {"--pty", "--http", "127.0.0.1:0"}));
  ASSERT_TRUE(sim.wait_for_lines(1, 10000));
  const int port = http_port_of(sim.output().substr(0, sim.output().find('\n')));
  std::vector<std::unique_ptr<HttpPeer>> streams;
  for (int i = 0; i < kStreams; ++i) {
    streams.push_back(std::make_unique<HttpPeer>(port));
    ASSERT_TRUE(streams.back()->send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n"));
  }
  for (int i = 0; i < kStreams; ++i) ASSERT_TRUE(streams[i]->read_until("\n\ndata: {", 20000)) << "stream " << i;

  const std::string state = http_get(port, "/state");
  EXPECT_EQ(state.rfind("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", 0), 0u) << state;
  EXPECT_NE(state.find("\"sensors\":"), std::string::npos) << state;
  EXPECT_NE(http_get(port, "/").find("<svg"), std::string::npos);
  // ...and the first stream and the last are still fed.
  for (HttpPeer* s : {streams.front().get(), streams.back().get()})
    EXPECT_TRUE(s->read_until("data: {", 20000, s->received().size()));

  const auto asked = std::chrono::steady_clock::now();
  sim.send_signal(SIGTERM);
  int exit_code = -1;
  ASSERT_TRUE(sim.exited_within(20000, exit_code)) << "still running 20 s after SIGTERM";  // a hang guard
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_EQ(exit_code, 0);
  RecordProperty("sigterm_to_exit_ms", std::to_string(took));
  std::cout << "[ figure   ] SIGTERM to exit with " << kStreams << " streams open: " << took << " ms\n";
  for (const auto& s : streams) EXPECT_TRUE(s->read_to_end(10000));  // every stream ended
}
