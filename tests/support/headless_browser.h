// Headless Chromium driven through the DevTools protocol on its pipe
// (--remote-debugging-pipe: JSON messages ended by a NUL byte, commands on
// the browser's descriptor 3, answers and events on its descriptor 4), so a
// test can click, type, pick files and look at a page as a user's browser
// would, with no package beyond chromium itself.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace testing_support {

// A tab the browser opened, and the session its commands go through.
struct BrowserPage {
  std::string target;
  std::string session;
};

class HeadlessBrowser {
 public:
  HeadlessBrowser() = default;
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;
  ~HeadlessBrowser();  // closes the browser, killing it if it does not go

  static bool installed();

  // Starts chromium with a profile of its own; false with the reason in error().
  bool start();
  // One command, to the browser (session "") or a page; its result, or
  // nothing (the reason in error()) when it failed or no answer came in time.
  std::optional<nlohmann::json> call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                                     const std::string& session = "", int timeout_ms = 15000);

  // Opens url in a new tab of width x height CSS pixels.
  std::optional<BrowserPage> open(const std::string& url, int width = 1280, int height = 900);
  // The value of a script expression in the page (promises awaited).
  std::optional<nlohmann::json> evaluate(const BrowserPage& page, const std::string& expression);
  // Asks expression again every 50 ms until it is true or timeout_ms pass.
  bool wait_for(const BrowserPage& page, const std::string& expression, int timeout_ms = 15000);
  // action "down" presses, "up" releases, "click" does both: the left mouse
  // button on the middle of the element selector names, as a hand would.
  bool mouse(const BrowserPage& page, const std::string& selector, const std::string& action);
  // What the page shows now, as PNG bytes.
  std::optional<std::string> screenshot(const BrowserPage& page);

  const std::string& error() const { return error_; }

 private:
  bool send(const nlohmann::json& message);
  // The next whole message within the deadline (steady clock, ms).
  std::optional<nlohmann::json> receive(long long deadline_ms);

  pid_t pid_ = -1;
  int to_browser_ = -1, from_browser_ = -1;
  int next_id_ = 1;
  std::string profile_;
  std::string pending_;  // bytes after the last whole message
  std::string error_;
};

}  // namespace testing_support
