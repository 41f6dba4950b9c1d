/*
 * Writes timestamped lines to standard error when TARVIK_TRACE is set. Both writers ask the same
 * switch first and print seconds counted from one shared start time, so telegrams and notes can be
 * read as one sequence.
 */
#include "driver/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/visible_text.h"

namespace brickdrv {

namespace {

const auto g_trace_start = std::chrono::steady_clock::now();

double seconds_since_start() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_trace_start).count();
}

}  // namespace

bool trace_enabled() {
  // Evaluated once, on the first call; later changes to the environment have no effect. Unset,
  // empty and exactly "0" mean off.
  static const bool enabled = [] {
    const char* value = std::getenv("TARVIK_TRACE");
    return value && *value && std::strcmp(value, "0") != 0;
  }();
  return enabled;
}

void trace_telegram(bool sent, const uint8_t* telegram, std::size_t length) {
  if (!trace_enabled()) return;
  char line[16 + 3 * 512];
  int used = std::snprintf(line, sizeof line, "[tarvik %10.6f] %s", seconds_since_start(), sent ? "->" : "<-");
  // Each byte needs three characters plus the terminator, hence the margin of 4; longer telegrams
  // are cut off.
  for (std::size_t i = 0; i < length && used < static_cast<int>(sizeof line) - 4; ++i)
    used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %02X", telegram[i]);
  std::fprintf(stderr, "%s\n", line);
}

void trace_note(const char* text) {
  // Notes carry names a peer gave (a Bluetooth device, a brick).
  if (trace_enabled()) std::fprintf(stderr, "[tarvik %10.6f] %s\n", seconds_since_start(), wire::visible_text(text).c_str());
}

}  // namespace brickdrv
