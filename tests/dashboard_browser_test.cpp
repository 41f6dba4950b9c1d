// The dashboard driven by headless Chromium, as a user's hands would, against
// `tarvik serve` over the simulated brick in the default arena: a press of
// Forward turns the wheels and moves the robot on the page, a chosen sensor
// plots, Stop all stops, a closed page stops its motors, an upload control
// puts a file on the brick. Each step waits on what the page or the brick's
// log shows, within a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/headless_browser.h"
#include "support/run_program.h"
#include "support/sim_log.h"
#include "support/sim_process.h"

namespace {

using testing_support::HeadlessBrowser;
using testing_support::LoggedTelegram;

int port_after(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + marker.size());
}

// SETOUTPUTSTATE received for port (0xFF: all three).
bool sets_output(const LoggedTelegram& t, int port) {
  return t.received && t.bytes.size() > 3 && t.bytes[1] == 0x04 && (t.bytes[2] == port || t.bytes[2] == 0xFF);
}
int power_of(const LoggedTelegram& t) { return static_cast<int8_t>(t.bytes[3]); }

// The first telegram from index from on that stops port (power 0); -1 when none.
int stop_of(const std::vector<LoggedTelegram>& log, std::size_t from, int port) {
  for (std::size_t i = from; i < log.size(); ++i)
    if (sets_output(log[i], port) && power_of(log[i]) == 0) return static_cast<int>(i);
  return -1;
}

// The first telegram that starts port (power not 0); -1 when none.
int start_of(const std::vector<LoggedTelegram>& log, int port) {
  for (std::size_t i = 0; i < log.size(); ++i)
    if (sets_output(log[i], port) && power_of(log[i]) != 0) return static_cast<int>(i);
  return -1;
}

class DashboardBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HeadlessBrowser::installed()) GTEST_SKIP() << "chromium is not installed";
    folder_ = testing_support::make_temp_dir();
    log_path_ = folder_ + "/brick.log";
    ::setenv("TARVIK_BRICKS", "sim", 1);
    ::setenv("TARVIK_SIM_LOG", log_path_.c_str(), 1);
    ::setenv("TARVIK_SIM_WORLD", "arena=default", 1);
    const bool served = serve_.start(testing_support::tarvik_path(),
                                     {"serve", "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"}) &&
                        serve_.wait_for_lines(1, 10000);  // the dashboard's line after the endpoint's
    ::unsetenv("TARVIK_SIM_LOG");
    ::unsetenv("TARVIK_SIM_WORLD");
    ASSERT_TRUE(served) << serve_.output();
    listen_port_ = port_after(serve_.first_line(), "on 127.0.0.1:");
    const int http_port = port_after(serve_.output(), "http://127.0.0.1:");
    ASSERT_GT(listen_port_, 0) << serve_.first_line();
    ASSERT_GT(http_port, 0) << serve_.output();
    ASSERT_TRUE(browser_.start()) << browser_.error();
    auto page = browser_.open("http://127.0.0.1:" + std::to_string(http_port) + "/");
    ASSERT_TRUE(page) << browser_.error();
    page_ = *page;
    // Ready: the brick named, the readings streaming, the arena shown.
    ASSERT_TRUE(wait("document.getElementById('name').textContent === 'NXT' && "
                     "document.getElementById('state').textContent === 'connected' && "
                     "!document.getElementById('arenapanel').hidden && document.body.dataset.x === '500.0'"))
        << browser_.error();
  }
  void TearDown() override { serve_.stop(); }

  bool wait(const std::string& expression) { return browser_.wait_for(page_, expression, 20000); }
  double number(const std::string& expression) {
    auto value = browser_.evaluate(page_, "Number(" + expression + ")");
    return value && value->is_number() ? value->get<double>() : NAN;
  }
  bool choose_kind(int port, const std::string& kind) {
    return browser_
        .evaluate(page_, "(() => { const k = document.getElementById('kind" + std::to_string(port) + "'); k.value = '" +
                             kind + "'; k.dispatchEvent(new Event('change')); return true; })()")
        .has_value();
  }
  std::vector<LoggedTelegram> log() {
    return testing_support::parse_sim_log(testing_support::read_file(log_path_));
  }
  // The log once pred holds for it (up to 20 s); the last one read when it never does.
  template <class Pred>
  std::vector<LoggedTelegram> log_when(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<LoggedTelegram> now = log();
    while (!pred(now) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      now = log();
    }
    return now;
  }

  std::string folder_, log_path_;
  testing_support::SimProcess serve_;
  int listen_port_ = -1;
  HeadlessBrowser browser_;
  testing_support::BrowserPage page_;
};

TEST_F(DashboardBrowserTest, HoldingForwardTurnsTheWheelsAndMovesTheRobotOnThePage) {
  ASSERT_TRUE(browser_.mouse(page_, "#forward", "down")) << browser_.error();
  ASSERT_TRUE(wait("+document.getElementById('countB').textContent > 180 && "
                   "+document.getElementById('countA').textContent > 180 && +document.body.dataset.x > 530"))
      << browser_.error();
  // Straight ahead along x: Forward turns the arena robot's own wheels (B
  // and A; on B and C it would spin round B), both in one turn on the
  // brick, so neither runs alone first and the robot does not swerve.
  EXPECT_LE(std::abs(number("document.body.dataset.heading")), 1.0);
  EXPECT_LE(std::abs(number("document.body.dataset.y") - 250), 2.0);
  const auto started = log();
  const int a = start_of(started, 0), b = start_of(started, 1);
  ASSERT_GE(a, 0) << "A never started";
  ASSERT_GE(b, 0) << "B never started";
  EXPECT_EQ(std::abs(a - b), 1) << "something reached the brick between the wheels' starts";
  EXPECT_EQ(number("document.getElementById('path').getAttribute('points').split(' ').length > 2"), 1);
  // The pose line says where the picture shows the robot.
  const auto said = browser_.evaluate(page_, "(() => { const m = /^x (-?\\d+) mm, y (-?\\d+) mm/.exec("
                                             "document.getElementById('pose').textContent); const b = document.body.dataset;"
                                             " return !!m && Math.abs(m[1] - b.x) <= 1 && Math.abs(m[2] - b.y) <= 1; })()");
  EXPECT_EQ(said, true) << browser_.evaluate(page_, "document.getElementById('pose').textContent").value_or("?");

  const std::size_t before_release = log().size();
  ASSERT_TRUE(browser_.mouse(page_, "#forward", "up")) << browser_.error();
  const auto after = log_when(
      [&](const auto& l) { return stop_of(l, before_release, 1) >= 0 && stop_of(l, before_release, 0) >= 0; });
  const int stop_b = stop_of(after, before_release, 1), stop_a = stop_of(after, before_release, 0);
  ASSERT_GE(stop_b, 0) << "letting go of Forward stops B";
  ASSERT_GE(stop_a, 0) << "and A";
  EXPECT_EQ(std::abs(stop_a - stop_b), 1) << "something reached the brick between the wheels' stops";
}

TEST_F(DashboardBrowserTest, AChosenSensorPlotsItsReadings) {
  ASSERT_TRUE(choose_kind(4, "ultrasonic")) << browser_.error();
  ASSERT_TRUE(wait("+document.getElementById('plot4').dataset.points >= 5")) << browser_.error();
  // The sonar looks along x at the arena's far wall, well within its 255 cm.
  const double cm = number("document.getElementById('value4').textContent");
  EXPECT_GT(cm, 0);
  EXPECT_LT(cm, 255);
}

// A screenshot of the page in use: the robot driven along its path, two
// sensors plotting.
TEST_F(DashboardBrowserTest, AScreenshotShowsTheArenaAndThePlots) {
  ASSERT_TRUE(choose_kind(3, "light_lamp_on") && choose_kind(4, "ultrasonic")) << browser_.error();
  ASSERT_TRUE(browser_.mouse(page_, "#forward", "down")) << browser_.error();
  ASSERT_TRUE(wait("+document.body.dataset.x > 800")) << browser_.error();
  ASSERT_TRUE(browser_.mouse(page_, "#forward", "up")) << browser_.error();
  ASSERT_TRUE(wait("+document.getElementById('plot4').dataset.points >= 30")) << browser_.error();
  // docs/dashboard.png is this picture, copied from the build folder.
  ASSERT_TRUE(browser_.call("Emulation.setDeviceMetricsOverride",
                            {{"width", 1280}, {"height", 1000}, {"deviceScaleFactor", 1}, {"mobile", false}},
                            page_.session));
  auto png = browser_.screenshot(page_);
  ASSERT_TRUE(png) << browser_.error();
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const auto be32 = [&](std::size_t at) {
    return (static_cast<uint8_t>((*png)[at]) << 24) | (static_cast<uint8_t>((*png)[at + 1]) << 16) |
           (static_cast<uint8_t>((*png)[at + 2]) << 8) | static_cast<uint8_t>((*png)[at + 3]);
  };
  EXPECT_EQ(be32(16), 1280);  // the window's width and height
  EXPECT_EQ(be32(20), 1000);
  std::ofstream(std::string(TARVIK_BUILD_DIR) + "/dashboard.png", std::ios::binary) << *png;

}

TEST_F(DashboardBrowserTest, StopAllStopsEveryMotor) {
  ASSERT_TRUE(browser_.evaluate(page_, "(() => { const p = document.getElementById('powerA'); p.value = '50';"
                                       " p.dispatchEvent(new Event('change')); return true; })()"))
      << browser_.error();
  const auto running = log_when([](const auto& l) {
    for (const auto& t : l)
      if (sets_output(t, 0) && power_of(t) == 50) return true;
    return false;
  });
  const std::size_t before = running.size();
  ASSERT_TRUE(browser_.mouse(page_, "#stopall", "click")) << browser_.error();
  const auto after = log_when([&](const auto& l) {
    return stop_of(l, before, 0) >= 0 && stop_of(l, before, 1) >= 0 && stop_of(l, before, 2) >= 0;
  });
  for (int port = 0; port < 3; ++port) EXPECT_GE(stop_of(after, before, port), 0) << "motor " << char('A' + port);
  ASSERT_TRUE(wait("+document.getElementById('countA').textContent > 0"));
}

// The page's heartbeat ends with the page: the watchdog stops what it
// started within a second and a half, on the brick's own clock.
TEST_F(DashboardBrowserTest, ClosingThePageWhileTheMotorsRunStopsThem) {
  ASSERT_TRUE(browser_.mouse(page_, "#forward", "down")) << browser_.error();
  ASSERT_TRUE(wait("+document.getElementById('countB').textContent > 90")) << browser_.error();
  const std::size_t open = log().size();
  ASSERT_GT(open, 0u);
  ASSERT_TRUE(browser_.call("Target.closeTarget", {{"targetId", page_.target}})) << browser_.error();
  const auto after = log_when([&](const auto& l) { return stop_of(l, open, 1) >= 0 && stop_of(l, open, 0) >= 0; });
  const int stop_b = stop_of(after, open, 1), stop_a = stop_of(after, open, 0);
  ASSERT_GE(stop_b, 0) << "B never stopped";
  ASSERT_GE(stop_a, 0) << "A never stopped";
  // The page's readings (GETOUTPUTSTATE ten times a second) end with its
  // stream: the last one before the stops is when the page went, on the
  // brick's clock, however late the close came on a loaded machine.
  double closed = after[open - 1].t_ms;
  for (int i = std::min(stop_a, stop_b) - 1; i >= 0; --i)
    if (after[i].received && after[i].bytes.size() > 1 && after[i].bytes[1] == 0x06) {
      closed = std::max(closed, after[i].t_ms);
      break;
    }
  EXPECT_LE(after[stop_b].t_ms - closed, 1500);
  EXPECT_LE(after[stop_a].t_ms - closed, 1500);
}

TEST_F(DashboardBrowserTest, AFileUploadedByThePageIsListedThroughTheFramingEndpoint) {
  const std::string file = folder_ + "/Notes.txt";
  std::ofstream(file) << "twelve bytes";
  auto document = browser_.call("DOM.getDocument", nlohmann::json::object(), page_.session);
  ASSERT_TRUE(document) << browser_.error();
  auto input = browser_.call("DOM.querySelector", {{"nodeId", (*document)["root"]["nodeId"]}, {"selector", "#upload"}},
                             page_.session);
  ASSERT_TRUE(input) << browser_.error();
  ASSERT_TRUE(browser_.call("DOM.setFileInputFiles", {{"files", {file}}, {"nodeId", (*input)["nodeId"]}}, page_.session))
      << browser_.error();
  ASSERT_TRUE(wait("document.getElementById('files').textContent.includes('Notes.txt12 bytes')")) << browser_.error();

  testing_support::ProgramOptions options;
  options.args = {"list"};
  options.env["TARVIK_BRICKS"] = "tcp:127.0.0.1:" + std::to_string(listen_port_);
  options.time_limit_s = 30;
  const auto listed = testing_support::run_program(testing_support::tarvik_path(), "", options);
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("Notes.txt"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("12"), std::string::npos) << listed.out;
}

}  // namespace
