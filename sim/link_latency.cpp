#include "sim/link_latency.h"

#include <algorithm>
#include <charconv>

namespace sim {

namespace {

bool read_ms(std::string_view text, int& ms) {
  int value = -1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < 0) return false;
  ms = value;
  return true;
}

}  // namespace

bool latency_parse(std::string_view text, LinkLatency& latency, std::string& error) {
  int ms = -1;
  if (!read_ms(text, ms) || ms > kMaxReplyLatencyMs) {
    error = "latency must be a number of milliseconds from 0 to " + std::to_string(kMaxReplyLatencyMs);
    return false;
  }
  latency.reply_ms = ms;
  return true;
}

bool link_parse(std::string_view text, LinkLatency& link, std::string& error) {
  LinkLatency read = link;
  bool every_given = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(", ", at), text.size());
    const std::string_view setting = text.substr(at, end - at);
    at = end + 1;
    if (setting.empty()) continue;
    if (setting == "bt") {
      read.turn_around_ms = kBluetoothTurnAroundMs;
      continue;
    }
    const std::size_t equals = setting.find('=');
    const std::string_view name = setting.substr(0, equals);
    int* field = name == "gap"       ? &read.turn_around_ms
                 : name == "latency" ? &read.reply_ms
                 : name == "connect" ? &read.connect_ms
                 : name == "late"    ? &read.late_ms
                 : name == "every"   ? &read.late_every
                 : name == "sleep"   ? &read.sleep_ms
                                     : nullptr;
    // A day is the most any of them means; more is a slip of the keyboard.
    constexpr int kMaxMs = 24 * 3600 * 1000;
    if (!field) {
      error = "unknown link setting '" + std::string(setting) +
              "' (bt, gap=MS, latency=MS, connect=MS, late=MS, every=N, sleep=MS)";
      return false;
    }
    if (equals == std::string_view::npos || !read_ms(setting.substr(equals + 1), *field) || *field > kMaxMs) {
      error = "link setting " + std::string(name) + " needs a number from 0 to " + std::to_string(kMaxMs);
      return false;
    }
    if (field == &read.late_every) every_given = true;
  }
  if (read.late_ms > 0 && !every_given && read.late_every == 0) read.late_every = 1;
  link = read;
  return true;
}

bool ReplyPacer::takes(Clock::time_point arrived) {
  if (!connected_) {
    connected_ = true;
    first_arrival_ = arrived;
  }
  if (latency_.turn_around_ms <= 0) return true;
  if (arrived < busy_until_) return false;
  // A telegram is stamped when the simulator gets round to reading it, which
  // a busy machine delays by milliseconds; the next one, read promptly, could
  // then look closer behind it than it was sent. So behind a telegram only
  // the first half of the turn-around drops what comes (a host that does not
  // pace sends microseconds apart); behind a reply, whose leaving is stamped
  // exactly, the whole of it does.
  busy_until_ = arrived + std::chrono::milliseconds(latency_.turn_around_ms) / 2;
  return true;
}

ReplyPacer::Clock::time_point ReplyPacer::reply_due(Clock::time_point arrived) {
  Clock::time_point due = arrived;
  if (latency_.reply_ms > 0) {
    // The link turns around once per reply: a request that came while the
    // reply ahead of it was still waiting gets its turn after that one.
    due = std::max(arrived, last_due_) + std::chrono::milliseconds(latency_.reply_ms);
  }
  if (latency_.connect_ms > 0 && replies_ == 0)
    due = std::max(due, (connected_ ? first_arrival_ : arrived) + std::chrono::milliseconds(latency_.connect_ms));
  ++replies_;
  if (latency_.late_ms > 0 && latency_.late_every > 0 && replies_ % latency_.late_every == 0)
    due += std::chrono::milliseconds(latency_.late_ms);
  last_due_ = std::max(last_due_, due);
  if (latency_.turn_around_ms > 0)
    busy_until_ = std::max(busy_until_, due + std::chrono::milliseconds(latency_.turn_around_ms));
  return due;
}

}  // namespace sim
