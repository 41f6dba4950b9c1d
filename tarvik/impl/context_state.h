// What a tarvik::Context handle shares: its settings and its log. Private to
// the library (not installed).
#pragma once

#include <mutex>
#include <string_view>

#include <tarvik/context.h>

namespace tarvik::inline v0::detail {

struct ContextState {
  explicit ContextState(Settings given);

  // True when a line of level would reach a handler.
  bool logs(LogLevel level) const;
  // Hands message to the handler, outside the lock, so a slow handler
  // holds up only the thread that logs.
  void log(LogLevel level, std::string_view message) const;

  const Settings settings;
  mutable std::mutex log_mutex;
  LogHandler handler;             // empty: silent
  LogLevel level = LogLevel::error;
};

}  // namespace tarvik::inline v0::detail
