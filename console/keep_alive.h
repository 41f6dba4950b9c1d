// Keeps the brick awake while the console waits for the user: a KEEPALIVE
// (no reply asked) whenever nothing has been sent for the interval, so the
// brick's sleep timer never switches it off under the user.
#pragma once

// 60 s, or TARVIK_KEEPALIVE_S (whole seconds; 0 turns keep-alive off).
int keep_alive_interval_ms();

// Milliseconds until the next keep-alive is due for the console's link, or
// -1 when none is due (no open connection, or keep-alive off).
int ms_until_keep_alive();

// Sends the keep-alive when it is due.
void keep_alive_if_due();
