#include <tarvik/context.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "sim_medium/sim_medium.h"
#include "tarvik/impl/context_state.h"

namespace tarvik::inline v0 {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Context::Context() : Context(Settings{}) {}

Context::Context(Settings settings) : state_(std::make_shared<detail::ContextState>(std::move(settings))) {}

Context Context::from_environment() {
  Settings settings;
  settings.bricks = variable("TARVIK_BRICKS");
  const std::string trace = variable("TARVIK_TRACE");
  settings.trace = !trace.empty() && trace != "0";
  // A gap that is not a number is the driver's to refuse, where it says why.
  const std::string gap = variable("TARVIK_BT_GAP_MS");
  int ms = -1;
  if (!gap.empty() && std::from_chars(gap.data(), gap.data() + gap.size(), ms).ptr == gap.data() + gap.size())
    settings.bluetooth_gap_ms = ms;
  return Context(std::move(settings));
}

Settings Context::settings() const { return state_->settings; }

void Context::set_log_handler(LogHandler handler, LogLevel level) {
  std::lock_guard lock(state_->log_mutex);
  state_->handler = std::move(handler);
  state_->level = level;
}

}  // namespace tarvik::inline v0

namespace tarvik::inline v0::detail {

// Every context offers the in-process simulated brick; it simulates nothing
// until a spec or an entry names it.
ContextState::ContextState(Settings given) : settings(std::move(given)) { sim_medium::register_sim_medium(); }

bool ContextState::logs(LogLevel wanted) const {
  std::lock_guard lock(log_mutex);
  return handler && wanted <= level;
}

void ContextState::log(LogLevel wanted, std::string_view message) const {
  LogHandler current;
  {
    std::lock_guard lock(log_mutex);
    if (!handler || wanted > level) return;
    current = handler;
  }
  current(wanted, message);
}

}  // namespace tarvik::inline v0::detail
