/*
 * Blocks the ending signals in the caller, adding to its mask, and returns them.
 */
#include "tools/ending_signals.h"

#include <pthread.h>

sigset_t block_ending_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  return ending;
}
