/*
 * Draws a throttled progress bar for a transfer and records stop signals in a flag. A caller
 * starts a TransferProgress, updates it with the bytes done so far and finishes it. InterruptGuard
 * swaps the signal handlers for its lifetime, and transfer_interrupted reads the flag they set.
 */
#include "tools/transfer_progress.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuietTime = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// Every signal that would end the process with a transfer half done: a
// closed terminal (SIGHUP), a broken pipe, Ctrl-\ as well as Ctrl-C and SIGTERM.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// The handler does nothing but write this flag, as little else is allowed inside a signal handler.
volatile std::sig_atomic_t g_interrupted = 0;
// Entry i belongs to kStopSignals[i]. There is one set for the process, so guards must not
// overlap: a second would save the first one's handler as the old one.
struct sigaction g_old[kStopSignalCount] {};

void on_interrupt(int) { g_interrupted = 1; }

void draw(const TransferProgress& progress, uint64_t done) {
  // An empty transfer counts as complete, which avoids dividing by zero. For 512 of 1024 bytes the
  // fraction is 0.5, giving 15 of 30 marks and 50%.
  const double fraction = progress.total ? static_cast<double>(done) / static_cast<double>(progress.total) : 1.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  char bar[kBarWidth + 1];
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r%s [%s] %3d%% %llu/%llu bytes", progress.label.c_str(), bar,
               static_cast<int>(fraction * 100), static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(progress.total));
  std::fflush(stderr);
}

}  // namespace

TransferProgress progress_start(const std::string& label, uint64_t total, bool quiet) {
  TransferProgress progress;
  progress.label = label;
  progress.total = total;
  progress.enabled = !quiet && ::isatty(STDERR_FILENO) == 1;
  progress.start = Clock::now();
  return progress;
}

void progress_update(TransferProgress& progress, uint64_t done) {
  if (!progress.enabled) return;
  const auto now = Clock::now();
  if (now - progress.start < kQuietTime) return;
  // The first draw and the final one skip the redraw limit, so a visible bar can still reach 100%
  // when the last piece comes soon after the one before.
  if (progress.shown && now - progress.last_drawn < kRedrawEvery && done < progress.total) return;
  draw(progress, done);
  progress.shown = true;
  progress.last_drawn = now;
}

void progress_finish(TransferProgress& progress) {
  if (!progress.shown) return;
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  progress.shown = false;
}

InterruptGuard::InterruptGuard() {
  // Cleared before the handlers go in, so a signal that arrives right after is not wiped out.
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &action, &g_old[i]);
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &g_old[i], nullptr);
}

bool transfer_interrupted() { return g_interrupted != 0; }
