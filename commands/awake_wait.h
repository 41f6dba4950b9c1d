// A timed wait on a connection that sends the KEEPALIVEs falling due in it
// and nothing else, so a long timed run does not let the brick switch
// itself off under its motors. A wait that ends before the next one is due
// is busy_wait_ms itself, to the same millisecond.
#pragma once

#include "link/brick_connection.h"

// As busy_wait_ms(n, link): returns on the first clock reading more
// than n ms after the first one, or at once when the link's stop flag is
// requested.
void busy_wait_awake_ms(BrickConnection& link, int n);
