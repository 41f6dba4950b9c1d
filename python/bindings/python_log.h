// Log lines of the library to Python's logging (tarvik/_log.py). They come
// from any thread that uses a brick, and from a brick's keep-alive timer, so
// each takes the GIL; once the interpreter starts to exit none enters Python
// again, and the exit waits for those already inside.
#pragma once

#include <tarvik/context.h>

namespace tarvik_python {

// A handler that hands each line to tarvik._log._emit.
tarvik::LogHandler python_log_handler();

// From now on log lines are dropped; returns when none is in Python any
// more. Called (the GIL held) as the interpreter exits.
void stop_python_log();

}  // namespace tarvik_python
