// Standard input for the console's questions and command lines: the reads
// wait in poll(), so that while the user thinks the console keeps the brick
// awake, and a stop signal (Ctrl-C at ">>>" or at a question, SIGTERM, ...)
// leaves the program with the motors stopped.
#pragma once

// Puts the waiting reader behind std::cin for the rest of the run.
void install_console_input();

// Waits until fd can be read (true) or another signal came (false: the
// caller may redraw what it shows, then wait again); keeps the brick awake
// meanwhile. A stop signal noted during the wait leaves the program (does
// not return then), except Ctrl-C when interrupted is given: it is taken,
// *interrupted set and false returned.
bool wait_for_input(int fd, bool* interrupted = nullptr);
