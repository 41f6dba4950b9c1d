// Bluetooth framing: every telegram on a byte stream is preceded by two
// little-endian length bytes. Streams deliver pieces or several telegrams at
// once, so both ends reassemble through this one class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/wire_constants.h"

namespace wire {

inline constexpr std::size_t kLengthPrefixBytes = 2;
inline constexpr std::size_t kMaxFramedTelegram = kLengthPrefixBytes + kMaxTelegram;

enum class FrameResult { kNeedMore, kFrame, kBadLength };

class FrameAssembler {
 public:
  void feed(const uint8_t* data, std::size_t n) { pending_.insert(pending_.end(), data, data + n); }

  // Takes the next whole telegram out of what was fed. kBadLength means the
  // prefix claims 0 or more than kMaxTelegram bytes: the stream is out of step
  // and everything pending is dropped.
  FrameResult next(std::vector<uint8_t>& telegram) {
    if (pending_.size() < kLengthPrefixBytes) return FrameResult::kNeedMore;
    const std::size_t length = get_u16(pending_.data());
    if (length == 0 || length > kMaxTelegram) {
      pending_.clear();
      return FrameResult::kBadLength;
    }
    if (pending_.size() < kLengthPrefixBytes + length) return FrameResult::kNeedMore;
    const auto start = pending_.begin() + kLengthPrefixBytes;
    const auto end = start + static_cast<std::ptrdiff_t>(length);
    telegram.assign(start, end);
    pending_.erase(pending_.begin(), end);
    return FrameResult::kFrame;
  }

  std::size_t pending() const { return pending_.size(); }
  void clear() { pending_.clear(); }

 private:
  std::vector<uint8_t> pending_;
};

// Prefixes a telegram with its length; out must hold n + kLengthPrefixBytes bytes.
inline std::size_t frame_telegram(const uint8_t* telegram, std::size_t n, uint8_t* out) {
  put_u16(out, static_cast<uint32_t>(n));
  std::memcpy(out + kLengthPrefixBytes, telegram, n);
  return n + kLengthPrefixBytes;
}

}  // namespace wire
