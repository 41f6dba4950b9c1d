// The stop that every way out of the console sends first, so no motor keeps
// running after the program has gone.
#pragma once

// Each of those last telegrams waits at most this long, so that leaving
// takes about 200 ms at most even when the brick does not answer.
inline constexpr int kExitWaitMs = 60;

// The stop telegram (coasting, as a drive ends) for each of the three
// outputs, when the console holds an open connection; nothing otherwise.
// Shared by "Exit();", the end of input, the menu's exits and the signals.
void stop_all_motors();
