/*
 * Keeps the state a program's bricks share: settings, log handler, media, slots and the places
 * held open. One mutex guards them; log copies the handler out under it and calls the handler
 * unlocked. Tracing has an atomic flag of its own, recomputed whenever the settings or the handler
 * change, so the trace methods can return at once without the lock. Calls of note_open_place and
 * forget_open_place have to be paired, since they count the devices at a place.
 */
#include "driver/driver_context.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/medium_table.h"
#include "driver/paced_transport.h"
#include "protocol/local_file.h"
#include "protocol/visible_text.h"

namespace brickdrv {

// Each defined beside the code that opens it.
extern const Medium kSerialMedium;
extern const Medium kTcpMedium;
extern const Medium kBluetoothMedium;

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A whole number from lowest to highest, or nothing.
bool read_number(const std::string& text, int lowest, int highest, int& value) {
  int number = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading blank or plus sign, and the test against end refuses trailing
  // text: "12ms" stops at the m. value is written only once all tests pass, so a refused text
  // leaves the caller's default.
  const auto [at, failure] = std::from_chars(text.data(), end, number);
  if (text.empty() || failure != std::errc() || at != end || number < lowest || number > highest) return false;
  value = number;
  return true;
}

constexpr int kLongestKeepAliveS = 24 * 3600;
constexpr std::size_t kLongestTokenFile = 256;
constexpr std::size_t kRecentlyOpenedKept = 32;

}  // namespace

Settings settings_from_environment(std::vector<std::string>* ignored) {
  Settings settings;
  settings.bricks = variable("TARVIK_BRICKS");
  const std::string trace = variable("TARVIK_TRACE");
  // Anything but an empty value or exactly "0" turns tracing on, so "no" and "false" do too.
  settings.trace = !trace.empty() && trace != "0";
  if (const std::string gap = variable("TARVIK_BT_GAP_MS"); !gap.empty()) {
    if (!read_number(gap, 0, kMaxTurnAroundMs, settings.bt_gap_ms) && ignored)
      ignored->push_back("TARVIK_BT_GAP_MS ignored: not a number of milliseconds from 0 to " +
                         std::to_string(kMaxTurnAroundMs));
  }
  // A keep-alive setting that is not a whole number of seconds keeps the default.
  if (const std::string keepalive = variable("TARVIK_KEEPALIVE_S"); !keepalive.empty()) {
    char* end = nullptr;
    const long seconds = std::strtol(keepalive.c_str(), &end, 10);
    if (*end == '\0' && seconds >= 0 && seconds <= kLongestKeepAliveS) settings.keepalive_s = static_cast<int>(seconds);
  }
  settings.sim_log = variable("TARVIK_SIM_LOG");
  settings.sim_world = variable("TARVIK_SIM_WORLD");
  settings.sim_latency_ms = variable("TARVIK_SIM_LATENCY_MS");
  settings.tcp_token = variable("TARVIK_TOKEN");
  if (const std::string file = variable("TARVIK_TOKEN_FILE"); settings.tcp_token.empty() && !file.empty()) {
    std::string text, why;
    if (localfile::read_bounded(file, kLongestTokenFile, text, why) == localfile::ReadResult::ok)
      settings.tcp_token = text.substr(0, text.find_first_of("\r\n"));
    else if (ignored)
      ignored->push_back("TARVIK_TOKEN_FILE ignored: " + why);
  }
  settings.sim_link = variable("TARVIK_SIM_LINK");
  const std::string fresh = variable("TARVIK_SIM_FRESH");
  settings.sim_fresh = !fresh.empty() && fresh != "0";
  // Only an absolute path counts, as for the console's history.
  if (const std::string state = variable("XDG_STATE_HOME"); !state.empty() && state[0] == '/') settings.state_home = state;
  else if (const std::string home = variable("HOME"); !home.empty() && home[0] == '/') settings.state_home = home + "/.local/state";
  return settings;
}

DriverContext::DriverContext(Settings settings)
    : settings_(std::move(settings)), media_{&kSerialMedium, &kTcpMedium, &kBluetoothMedium} {
  // No lock is needed while no other thread can know the object. The handler is still empty here,
  // so tracing stays off until set_log_handler gives one, whatever settings.trace says.
  note_tracing();
}

DriverContext::~DriverContext() = default;

Settings DriverContext::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void DriverContext::set_settings(Settings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  note_tracing();
}

void DriverContext::set_log_handler(LogHandler handler) {
  // An empty std::function becomes a null pointer, which log tests for. Shared ownership keeps a
  // handler alive for a call already running on another thread while this one replaces it.
  auto shared = handler ? std::make_shared<const LogHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(mutex_);
  handler_ = std::move(shared);
  note_tracing();
}

void DriverContext::log(LogLevel level, std::string_view message) const {
  std::shared_ptr<const LogHandler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  // Called outside the lock: a handler may use the context itself.
  if (handler) (*handler)(level, message);
}

void DriverContext::warn_once(std::string_view message) {
  {
    std::lock_guard lock(mutex_);
    // The lock ends with this block because log takes the same mutex, which a thread cannot lock
    // twice.
    if (!warned_.emplace(message).second) return;
  }
  log(LogLevel::warning, message);
}

// Reads settings_ and handler_, so the caller holds mutex_, except in the constructor.
void DriverContext::note_tracing() { tracing_.store(settings_.trace && handler_, std::memory_order_relaxed); }


namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void DriverContext::trace_note(std::string_view text) const {
  if (!tracing()) return;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[tarvik %10.6f] ", seconds_since(start_));
  // Notes carry names a peer gave (a Bluetooth device, a brick).
  log(LogLevel::trace, stamp + wire::visible_text(std::string(text)));
}

void DriverContext::trace_telegram(bool sent, const uint8_t* telegram, std::size_t length) const {
  if (!tracing()) return;
  char line[16 + 3 * 512];
  int used = std::snprintf(line, sizeof line, "[tarvik %10.6f] %s", seconds_since(start_), sent ? "->" : "<-");
  // Each byte takes three characters and the closing zero one more, hence the margin of 4. After a
  // 22-character prefix 509 bytes fit (the last starts at 22 + 3 * 508 = 1546, below the limit of
  // 1548); a longer telegram is cut in the trace.
  for (std::size_t i = 0; i < length && used < static_cast<int>(sizeof line) - 4; ++i)
    used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %02X", telegram[i]);
  log(LogLevel::trace, line);
}

void DriverContext::register_medium(const Medium& medium) {
  std::lock_guard lock(mutex_);
  for (const Medium* known : media_)
    if (std::strcmp(known->entry_prefix, medium.entry_prefix) == 0) return;
  media_.push_back(&medium);
}

const Medium* DriverContext::find_medium(std::string_view entry_prefix) const {
  std::lock_guard lock(mutex_);
  for (const Medium* medium : media_)
    if (entry_prefix == medium->entry_prefix) return medium;
  return nullptr;
}

// make runs while mutex_ is held, so two threads cannot both build the object; in return, make
// must not call a context method that locks, or it would deadlock. A null result is stored too and
// given to later callers.
std::shared_ptr<void> DriverContext::slot(std::string_view key, const std::function<std::shared_ptr<void>()>& make) {
  std::lock_guard lock(mutex_);
  auto found = slots_.find(key);
  if (found == slots_.end()) found = slots_.emplace(std::string(key), make()).first;
  return found->second;
}

void DriverContext::note_open_place(const std::string& place_key, const std::string& resource_name,
                                    const std::string& bluetooth_address) {
  std::lock_guard lock(mutex_);
  // A new place starts at zero devices. Opening a place again replaces its name and address, even
  // with an empty address, and raises the count.
  OpenPlace& place = open_places_[place_key];
  place.resource_name = resource_name;
  place.bluetooth_address = bluetooth_address;
  ++place.devices;
  if (bluetooth_address.empty()) return;
  // Removing the address first moves it to the front instead of listing it twice: with A, B kept,
  // opening B gives B, A.
  std::erase(recently_opened_, bluetooth_address);
  recently_opened_.insert(recently_opened_.begin(), bluetooth_address);
  // A peer may give any address; a long-running program keeps the latest.
  if (recently_opened_.size() > kRecentlyOpenedKept) recently_opened_.pop_back();
}

void DriverContext::forget_open_place(const std::string& place_key) {
  std::lock_guard lock(mutex_);
  const auto found = open_places_.find(place_key);
  // Two devices at one place count 2: the first call leaves 1 and keeps the entry, the second
  // reaches 0 and erases it. An unknown key changes nothing.
  if (found != open_places_.end() && --found->second.devices <= 0) open_places_.erase(found);
}

std::optional<DriverContext::OpenBrick> DriverContext::open_place(const std::string& place_key) const {
  std::lock_guard lock(mutex_);
  const auto found = open_places_.find(place_key);
  if (found == open_places_.end()) return std::nullopt;
  return OpenBrick{found->first, found->second.resource_name, found->second.bluetooth_address};
}

std::optional<DriverContext::OpenBrick> DriverContext::open_brick_with_address(
    const std::string& bluetooth_address) const {
  // Places whose brick gave no address store "", so an empty argument would match one of them.
  if (bluetooth_address.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const auto& [key, place] : open_places_)
    if (place.bluetooth_address == bluetooth_address) return OpenBrick{key, place.resource_name, place.bluetooth_address};
  return std::nullopt;
}

std::vector<std::string> DriverContext::recently_opened() const {
  std::lock_guard lock(mutex_);
  return recently_opened_;
}

}  // namespace brickdrv
