// The progress bar of a file transfer, and the interruption that must still
// leave nothing half-done.
//
// The bar goes to standard error, only when that is a terminal, not with
// --quiet, and only once a transfer has taken longer than half a second, so
// quick transfers and scripts see nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct TransferProgress {
  std::string label;
  uint64_t total = 0;
  bool enabled = false;
  bool shown = false;
  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point last_drawn{};
};

TransferProgress progress_start(const std::string& label, uint64_t total, bool quiet);
void progress_update(TransferProgress& progress, uint64_t done);
// Ends the bar's line when one was drawn.
void progress_finish(TransferProgress& progress);

// While a guard lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE only set
// a flag that the transfers look at between pieces, so they clean up before
// the command ends; the old handlers come back afterwards. One guard spans
// a whole command, so no later file starts once the flag is set.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};
bool transfer_interrupted();
