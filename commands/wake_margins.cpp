#include "commands/wake_margins.h"

#include <algorithm>

#include "link/brick_connection.h"

namespace {

// The spin margin covers the recent wake-ups of a class up to their upper
// quartile plus a little, so a loaded machine spins more and an idle one
// hardly at all. The rare wake-up that comes milliseconds late is the
// scheduler's doing, which no spin would save, so it does not set the
// margin. A long sleep can wake much later than a short one (the processor
// idles deeper meanwhile), so each length class learns its own. Atomics
// only so that two threads waiting at once stay well defined.
constexpr int64_t kMinMarginNs = 20'000;
constexpr int64_t kMaxMarginNs = 1'000'000;
constexpr int64_t kMarginPadNs = 15'000;

}  // namespace

int WakeMargins::class_of(Duration sleep) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(sleep).count();
  return ms < 2 ? 0 : ms < 20 ? 1 : ms < 200 ? 2 : 3;
}

std::chrono::nanoseconds WakeMargins::margin(Duration sleep) const {
  return std::chrono::nanoseconds(classes_[class_of(sleep)].margin_ns.load(std::memory_order_relaxed));
}

void WakeMargins::note(Duration sleep, int64_t late_ns) {
  constexpr int kCovered = kSamples * 3 / 4;
  constexpr int kTrusted = kSamples / 4;
  History& history = classes_[class_of(sleep)];
  const unsigned at = history.next.fetch_add(1, std::memory_order_relaxed);
  history.late_ns[at % kSamples].store(std::max<int64_t>(late_ns, 0), std::memory_order_relaxed);
  const int seen = static_cast<int>(std::min<unsigned>(at + 1, kSamples));
  int64_t late[kSamples];
  for (int i = 0; i < seen; ++i) late[i] = history.late_ns[i].load(std::memory_order_relaxed);
  // Too few to leave any out: the latest of them, so a class of long sleeps
  // (a few a minute) is on time from its second wait on.
  const int covered = seen < kTrusted ? seen - 1 : seen * kCovered / kSamples;
  std::nth_element(late, late + covered, late + seen);
  history.margin_ns.store(std::clamp(late[covered] + kMarginPadNs, kMinMarginNs, kMaxMarginNs),
                          std::memory_order_relaxed);
}

WakeMargins* wake_margins(const BrickConnection& link) {
  if (!link.context) return nullptr;
  return link.context->slot<WakeMargins>("commands.wake_margins").get();
}
