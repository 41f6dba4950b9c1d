/*
 * Starts a headless Chromium and drives it with JSON messages, each ended by a zero byte, over the
 * browser's descriptors 3 and 4. start() must succeed first; after that call() sends a numbered
 * command and reads through receive() until the answer with that number arrives, dropping whatever
 * else comes in. Opening a page, evaluating script, mouse input and screenshots are all built on
 * call(). Failures come back as false or an empty optional, and error_ keeps the latest recorded
 * reason.
 */
#include "support/headless_browser.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"

extern char** environ;

namespace testing_support {

namespace {

// A screenshot is the largest answer: a few megabytes of base64.
constexpr std::size_t kMostMessageBytes = 64u << 20;

// Steady clock, so a change of the system time cannot stretch or cut a deadline. The values mean
// something only relative to each other.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Gathers six bits per digit and emits a byte whenever eight are held. For "TQ==", T is 19 and Q
// is 16, giving 1232 in 12 bits; 1232 >> 4 is 77, the letter M, and the four bits left over are
// dropped.
std::string from_base64(const std::string& text) {
  std::string out;
  unsigned bits = 0;
  int held = 0;
  for (const char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // strchr would find the terminator for a zero character and yield a 65th digit, hence the test
    // of c.
    const char* at = c ? std::strchr(digits, c) : nullptr;
    if (!at) continue;  // padding
    bits = (bits << 6) | static_cast<unsigned>(at - digits);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return out;
}

}  // namespace

bool HeadlessBrowser::installed() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// Success means the browser answered a first command, not merely that the process was spawned.
// Call it once per object: pid_, profile_ and the two descriptors describe a single browser.
bool HeadlessBrowser::start() {
  // Socket pairs rather than pipes: a write to a browser that went away
  // fails (MSG_NOSIGNAL) instead of killing the test with SIGPIPE.
  int commands[2], answers[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, answers) != 0) {
    error_ = "no socket pair";
    return false;
  }
  profile_ = make_temp_dir();
  std::vector<std::string> args{"chromium", "--headless", "--remote-debugging-pipe", "--disable-gpu", "--no-first-run",
                                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                                "--user-data-dir=" + profile_, "about:blank"};
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");  // chromium refuses root otherwise
  // argv points into the strings of args, so args must not change from here on; the sandbox flag
  // is inserted before this for that reason.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The pipe ends move above 4 first, so placing one on 3 or 4 cannot
  // overwrite the other.
  const int read_end = ::fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
  const int write_end = ::fcntl(answers[1], F_DUPFD_CLOEXEC, 10);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies on 3 and 4 lose the close-on-exec flag and reach the browser, while the originals
  // close at its exec.
  posix_spawn_file_actions_adddup2(&actions, read_end, 3);
  posix_spawn_file_actions_adddup2(&actions, write_end, 4);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawnp(&pid_, "chromium", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The browser's ends must not stay open here, or a read from from_browser_ would never see end
  // of file after the browser exits.
  for (int fd : {commands[0], answers[1], read_end, write_end}) ::close(fd);
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  // posix_spawnp returns an error number. Setting pid_ to -1 makes call() and the destructor treat
  // the browser as not running.
  if (spawned != 0) {
    pid_ = -1;
    error_ = "chromium did not start";
    return false;
  }
  return call("Browser.getVersion").has_value();
}

// Asks the browser to close, gives it up to five seconds to exit, then kills and collects it. The
// profile folder goes last, since a running browser may still write there.
HeadlessBrowser::~HeadlessBrowser() {
  if (pid_ > 0) {
    call("Browser.close", nlohmann::json::object(), "", 5000);
    int status = 0;
    const long long deadline = now_ms() + 5000;
    // Zero means still running; the child's pid or an error ends the loop.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (now_ms() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(20000);
    }
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
  if (!profile_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
  }
}

// The closing zero byte is unambiguous because dump() escapes control characters inside strings.
// The loop continues after a partial send.
bool HeadlessBrowser::send(const nlohmann::json& message) {
  std::string bytes = message.dump();
  bytes.push_back('\0');
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(to_browser_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Returns the next whole message, leaving any bytes after its zero in pending_ for the next call.
// The deadline is a point in now_ms() time, so repeated reads do not extend it; a message already
// buffered is returned even when it has passed.
std::optional<nlohmann::json> HeadlessBrowser::receive(long long deadline_ms) {
  for (;;) {
    const std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      // With exceptions off, text that is not JSON parses to a discarded value and is skipped.
      nlohmann::json message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      if (!message.is_discarded()) return message;
      continue;
    }
    if (pending_.size() > kMostMessageBytes) {
      error_ = "a message from the browser past its bound";
      return std::nullopt;
    }
    const long long left = deadline_ms - now_ms();
    pollfd ready{from_browser_, POLLIN, 0};
    // left is tested first because a negative timeout would make poll wait without end.
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
      error_ = "no answer from the browser in time";
      return std::nullopt;
    }
    char buffer[65536];
    const ssize_t n = ::read(from_browser_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = "the browser went away";
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<nlohmann::json> HeadlessBrowser::call(const std::string& method, const nlohmann::json& params,
                                                    const std::string& session, int timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  const int id = next_id_++;
  nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
  // Without a session the command addresses the browser itself, as the Target commands in open()
  // do.
  if (!session.empty()) message["sessionId"] = session;
  if (!send(message)) {
    error_ = "cannot write to the browser";
    return std::nullopt;
  }
  const long long deadline = now_ms() + timeout_ms;
  while (auto answer = receive(deadline)) {
    // An event has no id and reads as 0; a late answer carries the number of a call that already
    // gave up.
    if (answer->value("id", 0) != id) continue;  // an event, or a late answer
    if (answer->contains("error")) {
      error_ = method + ": " + (*answer)["error"].dump();
      return std::nullopt;
    }
    return answer->value("result", nlohmann::json::object());
  }
  return std::nullopt;
}

// Starts from a blank page so that the size is set before the real one is laid out. With flatten,
// commands for the page go over the same connection, marked by session id. Nothing here waits for
// loading to finish; wait_for() can.
std::optional<BrowserPage> HeadlessBrowser::open(const std::string& url, int width, int height) {
  auto target = call("Target.createTarget", {{"url", "about:blank"}});
  if (!target) return std::nullopt;
  BrowserPage page{(*target)["targetId"], ""};
  auto attached = call("Target.attachToTarget", {{"targetId", page.target}, {"flatten", true}});
  if (!attached) return std::nullopt;
  page.session = (*attached)["sessionId"];
  if (!call("Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, page.session) ||
      !call("Page.navigate", {{"url", url}}, page.session))
    return std::nullopt;
  return page;
}

std::optional<nlohmann::json> HeadlessBrowser::evaluate(const BrowserPage& page, const std::string& expression) {
  auto result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                     page.session);
  if (!result) return std::nullopt;
  if (result->contains("exceptionDetails")) {
    error_ = expression + ": " + (*result)["exceptionDetails"].dump();
    return std::nullopt;
  }
  const nlohmann::json& value = (*result)["result"];
  // -0, NaN and the infinities come as text.
  if (value.contains("unserializableValue")) return std::strtod(value["unserializableValue"].get<std::string>().c_str(), nullptr);
  // An undefined result has no value and becomes JSON null, distinct from the empty optional of a
  // failure.
  return value.value("value", nlohmann::json());
}

// Tries at least once, even with a timeout of zero. A failed evaluation counts as not yet true,
// and the deadline is checked between tries, so a slow one can overrun it.
bool HeadlessBrowser::wait_for(const BrowserPage& page, const std::string& expression, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  do {
    auto value = evaluate(page, "!!(" + expression + ")");
    if (value && *value == true) return true;
    ::usleep(50000);
  } while (now_ms() < deadline);
  error_ = "still false after " + std::to_string(timeout_ms) + " ms: " + expression;
  return false;
}

bool HeadlessBrowser::mouse(const BrowserPage& page, const std::string& selector, const std::string& action) {
  // dump() turns the selector into a quoted script string. If nothing matches, the script throws,
  // evaluate() fails and mouse() returns false.
  auto box = evaluate(page, "(() => { const r = document.querySelector(" + nlohmann::json(selector).dump() +
                                ").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
  if (!box || !box->is_array()) return false;
  const double x = (*box)[0], y = (*box)[1];
  auto event = [&](const char* type) {
    return call("Input.dispatchMouseEvent",
                {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}},
                page.session)
        .has_value();
  };
  if (!call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}, page.session)) return false;
  // "down" only presses, "up" only releases, and any other action does both, a click.
  if (action != "up" && !event("mousePressed")) return false;
  return action == "down" || event("mouseReleased");
}

}  // namespace testing_support

namespace testing_support {

// Returns the raw PNG bytes in a string. The longer timeout allows for rendering and a large
// answer.
std::optional<std::string> HeadlessBrowser::screenshot(const BrowserPage& page) {
  auto shot = call("Page.captureScreenshot", {{"format", "png"}}, page.session, 30000);
  if (!shot || !(*shot)["data"].is_string()) return std::nullopt;
  return from_base64((*shot)["data"].get<std::string>());
}

}  // namespace testing_support
