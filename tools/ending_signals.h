// The signals that end a tool that runs until told (serve, watch): blocked
// on every thread, so the tool takes them itself with sigtimedwait between
// its steps and ends cleanly (motors stopped, files written).
#pragma once

#include <csignal>

// Blocks SIGINT, SIGTERM and SIGHUP for this thread and the threads it
// starts from now on; gives the set for sigtimedwait.
sigset_t block_ending_signals();
