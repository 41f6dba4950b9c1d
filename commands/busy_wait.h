// The millisecond wait behind every timed step.
#pragma once

#include <cstdint>

#include "commands/wake_margins.h"
#include "link/brick_connection.h"

namespace brickdrv {
class StopFlag;
}

// Elapsed wall-clock milliseconds since the process started.
int64_t process_clock_ms();

// Returns on the first clock reading that is more than n ms after the first
// one (0 waits for the clock to move on; a negative n returns after the second
// reading). Sleeps to an absolute deadline and reads the clock only for a
// margin learnt from how late this machine's wake-ups come (margins; without
// them a safe millisecond, learning nothing), so a wait keeps a processor
// busy for tens of microseconds, not the whole wait. Both waits return at
// once when stop (the connection's flag, driver/stop_flag.h) is requested:
// the caller then ends what it was timing.
void busy_wait_ms(int n, const brickdrv::StopFlag* stop = nullptr, WakeMargins* margins = nullptr);

// Returns on the first clock reading of t or later (process_clock_ms), with
// the same sleep and margin: for work on a fixed schedule that must not drift.
void wait_until_clock_ms(int64_t t, const brickdrv::StopFlag* stop = nullptr, WakeMargins* margins = nullptr);

// The waits of a connection: its stop flag, its driver context's margins.
inline void busy_wait_ms(int n, const BrickConnection& link) { busy_wait_ms(n, link.stop.get(), wake_margins(link)); }
inline void wait_until_clock_ms(int64_t t, const BrickConnection& link) {
  wait_until_clock_ms(t, link.stop.get(), wake_margins(link));
}
