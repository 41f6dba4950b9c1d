/*
 * Cuts one timed wait into stretches at each KEEPALIVE falling due, all measured against a fixed
 * end so that sending adds no drift.
 */
#include "commands/awake_wait.h"

#include "commands/busy_wait.h"

void busy_wait_awake_ms(BrickConnection& link, int n) {
  const int64_t end = process_clock_ms() + static_cast<int64_t>(n) + 1;
  for (;;) {
    const int until_due = link_ms_until_keep_alive(link);
    const int64_t now = process_clock_ms();
    if (until_due < 0 || now + until_due >= end) return wait_until_clock_ms(end, link);
    wait_until_clock_ms(now + until_due, link);
    if (link.stop->requested()) return;
    link_keep_alive_if_due(link);
  }
}
