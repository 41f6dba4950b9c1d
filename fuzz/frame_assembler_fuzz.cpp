// The length framing on arbitrary byte streams, fed in chunks of the size
// the first byte picks: every frame taken out is 1 to 64 bytes, and while the
// stream stays in step, the frames re-framed plus what is pending are exactly
// what was fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/length_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = 1 + data[0] % 16;
  const uint8_t* stream = data + 1;
  const std::size_t length = size - 1;

  wire::FrameAssembler assembler;
  std::vector<uint8_t> telegram;
  std::vector<uint8_t> reframed;
  bool in_step = true;
  for (std::size_t at = 0; at < length; at += chunk) {
    const std::size_t n = at + chunk <= length ? chunk : length - at;
    assembler.feed(stream + at, n);
    for (;;) {
      const wire::FrameResult result = assembler.next(telegram);
      if (result == wire::FrameResult::kNeedMore) break;
      if (result == wire::FrameResult::kBadLength) {
        if (assembler.pending() != 0) std::abort();
        in_step = false;
        continue;
      }
      if (telegram.empty() || telegram.size() > wire::kMaxTelegram) std::abort();
      uint8_t framed[wire::kMaxTelegram + 2];
      const std::size_t framed_length = wire::frame_telegram(telegram.data(), telegram.size(), framed);
      reframed.insert(reframed.end(), framed, framed + framed_length);
    }
    if (in_step) {
      const std::size_t fed = at + n;
      if (reframed.size() + assembler.pending() != fed) std::abort();
      for (std::size_t i = 0; i < reframed.size(); ++i)
        if (reframed[i] != stream[i]) std::abort();
    }
    if (assembler.pending() > wire::kMaxTelegram + 2 + chunk) std::abort();
  }
  return 0;
}
