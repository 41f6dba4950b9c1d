#include "interpreter/run_in_progress.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t runs = 0;

}  // namespace

RunInProgress::RunInProgress() { runs = runs + 1; }
RunInProgress::~RunInProgress() { runs = runs - 1; }

bool run_in_progress() { return runs > 0; }

void suspend_now() {
  // The console's handler for SIGTSTP suspends when no run is marked.
  const std::sig_atomic_t marked = runs;
  runs = 0;
  std::raise(SIGTSTP);
  runs = marked;
}
