// A crash (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL) must not leave the user's
// terminal without echo and line mode, nor in the console's colours: the
// handler puts the terminal back, then the program dies by the same signal
// (or whatever handled it before, such as a sanitizer's report).
#pragma once

void install_crash_signals();
