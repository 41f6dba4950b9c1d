#include "sim/link_latency.h"

#include <algorithm>
#include <charconv>

namespace sim {

bool latency_parse(std::string_view text, LinkLatency& latency, std::string& error) {
  int ms = -1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || ms < 0 ||
      ms > kMaxReplyLatencyMs) {
    error = "latency must be a number of milliseconds from 0 to " + std::to_string(kMaxReplyLatencyMs);
    return false;
  }
  latency.reply_ms = ms;
  return true;
}

ReplyPacer::Clock::time_point ReplyPacer::reply_due(Clock::time_point arrived) {
  if (!delays()) return arrived;
  // The link turns around once per reply: a request that came while the
  // reply ahead of it was still waiting gets its turn after that one.
  last_due_ = std::max(arrived, last_due_) + std::chrono::milliseconds(latency_.reply_ms);
  return last_due_;
}

}  // namespace sim
