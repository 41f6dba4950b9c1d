/*
 * Holds the settings and the log that a program's bricks share, and carries both between the
 * public types and the driver's. A Context is a handle on one shared ContextState, which owns the
 * driver's context and the log handler. Settings cross to the driver when the state is built and
 * are read back from it on request, both ways through each_field. The driver's log lines pass
 * through ContextState::log, which filters them by level.
 */
#include <tarvik/context.h>

#include "sim_medium/sim_medium.h"
#include "tarvik/impl/context_state.h"

namespace tarvik {
inline namespace v0 {

Context::Context() : Context(Settings{}) {}

Context::Context(Settings settings)
    : state_(std::make_shared<detail::ContextState>(detail::driver_settings(settings))) {
  // The driver's settings have no field for this one in each_field, so the state keeps it and
  // settings() adds it back.
  state_->search_bluetooth = settings.search_bluetooth;
}

Context Context::from_environment() {
  std::vector<std::string> ignored;
  Context context;
  // Replaces the default state with a new one instead of changing it, since a ContextState takes
  // its driver settings only when it is made.
  context.state_ = std::make_shared<detail::ContextState>(brickdrv::settings_from_environment(&ignored));
  context.state_->ignored = std::move(ignored);
  return context;
}

Settings Context::settings() const {
  Settings settings = detail::public_settings(state_->driver.settings());
  settings.search_bluetooth = state_->search_bluetooth;
  return settings;
}

void Context::set_log_handler(LogHandler handler, LogLevel level) {
  std::vector<std::string> ignored;
  {
    std::lock_guard lock(state_->log_mutex);
    state_->handler = std::move(handler);
    state_->level = level;
    // An empty handler leaves the lines where they are, so they wait for the first real one.
    if (state_->handler) ignored.swap(state_->ignored);
  }
  // Runs after the lock is released, because log() takes log_mutex itself.
  for (const std::string& line : ignored) state_->log(LogLevel::warning, line);
}

namespace detail {

namespace {

LogLevel public_level(brickdrv::LogLevel level) {
  switch (level) {
    case brickdrv::LogLevel::error: return LogLevel::error;
    case brickdrv::LogLevel::warning: return LogLevel::warning;
    case brickdrv::LogLevel::info: return LogLevel::info;
    case brickdrv::LogLevel::debug: return LogLevel::debug;
    case brickdrv::LogLevel::trace: break;
  }
  return LogLevel::trace;
}

}  // namespace

// Every context offers the in-process simulated brick; it simulates nothing
// until a spec or an entry names it.
ContextState::ContextState(const brickdrv::Settings& settings) : driver(settings) {
  sim_medium::register_sim_medium(driver);
  driver.set_log_handler([this](brickdrv::LogLevel level, std::string_view message) {
    log(public_level(level), message);
  });
}

void ContextState::log(LogLevel wanted, std::string_view message) const {
  LogHandler current;
  {
    std::lock_guard lock(log_mutex);
    // Levels grow with detail: at level info (2) a warning (1) passes and a debug line (3) is
    // dropped.
    if (!handler || wanted > level) return;
    // The copy lets the handler run without the lock, even if another thread replaces it
    // meanwhile.
    current = handler;
  }
  current(wanted, message);
}

namespace {

// Each public setting beside the driver's of the same meaning, so the two
// ways across name every field once.
template <typename Public, typename Driver, typename Visit>
void each_field(Public& settings, Driver& driver, Visit visit) {
  visit(settings.bricks, driver.bricks);
  visit(settings.bluetooth_gap_ms, driver.bt_gap_ms);
  visit(settings.trace, driver.trace);
  visit(settings.keep_alive_s, driver.keepalive_s);
  visit(settings.sim_log, driver.sim_log);
  visit(settings.sim_world, driver.sim_world);
  visit(settings.sim_latency_ms, driver.sim_latency_ms);
  visit(settings.sim_link, driver.sim_link);
  visit(settings.sim_fresh, driver.sim_fresh);
  visit(settings.state_home, driver.state_home);
}

}  // namespace

brickdrv::Settings driver_settings(const Settings& settings) {
  brickdrv::Settings driver;
  each_field(settings, driver, [](const auto& from, auto& to) { to = from; });
  return driver;
}

Settings public_settings(const brickdrv::Settings& driver) {
  Settings settings;
  // The target comes first here and second in driver_settings, as each_field always passes the
  // public field first.
  each_field(settings, driver, [](auto& to, const auto& from) { to = from; });
  return settings;
}

}  // namespace detail
}  // namespace v0
}  // namespace tarvik
