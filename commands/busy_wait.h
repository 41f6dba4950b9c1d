// The millisecond wait behind every timed step.
#pragma once

#include <cstdint>

// Elapsed wall-clock milliseconds since the process started.
int64_t process_clock_ms();

// Returns on the first clock reading that is more than n ms after the first
// one (0 waits for the clock to move on; a negative n returns after the second
// reading). Sleeps through all but the last millisecond or so, so a long wait
// does not keep a processor busy. Returns at once when a stop is requested
// (see driver/stop_request.h): the caller then ends what it was timing.
void busy_wait_ms(int n);
