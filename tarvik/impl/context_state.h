// What a tarvik::Context handle shares: the driver's context (settings,
// media with the simulated one, log) and the log handler it forwards to.
// Private to the library (not installed).
#pragma once

#include <mutex>
#include <string>
#include <vector>
#include <string_view>

#include <tarvik/context.h>

#include "driver/driver_context.h"

namespace tarvik {
inline namespace v0 {
namespace detail {

struct ContextState {
  explicit ContextState(const brickdrv::Settings& settings);

  // Hands message to the handler when its level lets it through; outside
  // the lock, so a slow handler holds up only the thread that logs.
  void log(LogLevel level, std::string_view message) const;

  brickdrv::DriverContext driver;
  mutable std::mutex log_mutex;
  LogHandler handler;  // empty: silent
  LogLevel level = LogLevel::info;
  bool search_bluetooth = true;      // Settings::search_bluetooth, which the driver takes per search
  std::vector<std::string> ignored;  // settings the environment gave that could not be used, said once
};

brickdrv::Settings driver_settings(const Settings& settings);
Settings public_settings(const brickdrv::Settings& settings);

}  // namespace detail
}  // namespace v0
}  // namespace tarvik
