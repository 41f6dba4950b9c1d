/*
 * Stores each reason in the report of its own search, after tracing and logging it, and renders a
 * report as text.
 */
#include "driver/search_report.h"

#include "driver/driver_context.h"
#include "protocol/visible_text.h"

namespace brickdrv {

void SearchRun::note(const std::string& place, const std::string& reason) {
  if (reason.empty()) return;  // the opener told the user itself
  SearchNote entry{place, reason};
  context.trace_note(entry.line());
  context.log(LogLevel::debug, entry.line());
  // Comes last, since the move may empty entry, whose line() the two calls above need.
  report.notes.push_back(std::move(entry));
}

std::string search_report_lines(const SearchReport& report) {
  std::string lines;
  for (const SearchNote& note : report.notes) lines += "tarvik: " + wire::visible_text(note.line()) + "\n";
  return lines;
}

std::string SearchRun::take_open_failure() {
  std::string reason;
  // Taking clears the reason, so the next place cannot inherit it.
  reason.swap(open_failure);
  return reason;
}

}  // namespace brickdrv
