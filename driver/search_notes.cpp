/*
 * Collects reasons in the innermost live SearchNotes, reached through one global pointer; with no
 * search live, a note is only traced.
 */
#include "driver/search_notes.h"

#include <cstdio>

#include "driver/trace.h"

namespace brickdrv {

namespace {

SearchNotes* running = nullptr;
std::string open_failure;

}  // namespace

SearchNotes::SearchNotes() : outer_(running) { running = this; }

// Hands the notes back to the enclosing search, so nested searches must end in reverse order of
// their start.
SearchNotes::~SearchNotes() { running = outer_; }

void SearchNotes::print() const {
  for (const std::string& line : lines_) std::fprintf(stderr, "tarvik: %s\n", line.c_str());
  std::fflush(stderr);
}

void note_search_place(const std::string& place, const std::string& reason) {
  if (reason.empty()) return;  // the opener told the user itself
  const std::string line = place + ": " + reason;
  trace_note(line.c_str());
  if (running) running->lines_.push_back(line);
}

void note_open_failure(const std::string& reason) { open_failure = reason; }

std::string take_open_failure() {
  std::string reason;
  // Leaves the stored reason empty, so it is not reported twice.
  reason.swap(open_failure);
  return reason;
}

}  // namespace brickdrv
