// The stop that every way out of the console sends first, so no motor keeps
// running after the program has gone.
#pragma once

// The stop telegram (coasting, as a drive ends) for each of the three
// outputs, when the console holds an open connection; nothing otherwise.
void stop_all_motors();
