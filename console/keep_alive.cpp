#include "console/keep_alive.h"

#include <cstdlib>
#include <string>

#include "commands/brick_commands.h"
#include "session/console_state.h"

namespace {

constexpr int kDefaultIntervalS = 60;
constexpr int kLongestIntervalS = 24 * 3600;

int read_interval_ms() {
  const char* text = std::getenv("TARVIK_KEEPALIVE_S");
  if (!text || !*text) return kDefaultIntervalS * 1000;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  // A setting that is not a whole number of seconds keeps the default.
  if (*end != '\0' || seconds < 0 || seconds > kLongestIntervalS) return kDefaultIntervalS * 1000;
  return static_cast<int>(seconds) * 1000;
}

}  // namespace

int keep_alive_interval_ms() {
  static const int interval = read_interval_ms();
  return interval;
}

int ms_until_keep_alive() {
  const int interval = keep_alive_interval_ms();
  if (interval == 0 || !link_is_open(console_state.link)) return -1;
  const int64_t left = interval - link_idle_ms(console_state.link);
  return left > 0 ? static_cast<int>(left) : 0;
}

void keep_alive_if_due() {
  // A failed keep-alive is not said here, at the prompt: the next command
  // finds the link gone and says so.
  if (ms_until_keep_alive() == 0) brick_keep_alive(console_state.link);
}
