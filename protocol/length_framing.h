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

enum class FrameResult { kNeedMore, kFrame, kBadLength };

class FrameAssembler {
 public:
  void feed(const uint8_t* data, std::size_t n) { pending_.insert(pending_.end(), data, data + n); }

  // Takes the next whole telegram out of what was fed. kBadLength means the
  // prefix claims 0 or more than kMaxTelegram bytes: the stream is out of step
  // and everything pending is dropped.
  FrameResult next(std::vector<uint8_t>& telegram) {
    if (pending_.size() < 2) return FrameResult::kNeedMore;
    const std::size_t length = get_u16(pending_.data());
    if (length == 0 || length > kMaxTelegram) {
      pending_.clear();
      return FrameResult::kBadLength;
    }
    if (pending_.size() < 2 + length) return FrameResult::kNeedMore;
    telegram.assign(pending_.begin() + 2, pending_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    return FrameResult::kFrame;
  }

  std::size_t pending() const { return pending_.size(); }
  void clear() { pending_.clear(); }

 private:
  std::vector<uint8_t> pending_;
};

// Prefixes a telegram with its length; out must hold n + 2 bytes.
inline std::size_t frame_telegram(const uint8_t* telegram, std::size_t n, uint8_t* out) {
  put_u16(out, static_cast<uint32_t>(n));
  std::memcpy(out + 2, telegram, n);
  return n + 2;
}

}  // namespace wire
