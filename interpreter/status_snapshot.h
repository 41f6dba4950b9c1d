// The brick's figures that the status line and the status report show:
// battery level, firmware and protocol versions, free flash.
#pragma once

#include <string>

#include "session/console_state.h"

// Reads them afresh, in that order, into the console state. The first query
// that fails ends the reading: it and the rest are marked unknown and the
// failure is kept in status_failure. True when all four worked.
bool take_status_snapshot();

// Marks the four figures unknown (a snapshot that was not taken).
void forget_status_fields(ConsoleState& s);

// What stands in the report and the status line for a value whose query failed.
inline constexpr const char* kUnknownValue = "unknown";

// text when known, else kUnknownValue.
std::string known_or_unknown(bool known, const std::string& text);

// Runs query while the queries so far worked (status_failure clear); known
// says whether this one did, and a failure is kept in status_failure.
template <typename Query>
void query_in_turn(ConsoleState& s, bool& known, Query query) {
  known = status_ok(s.status_failure);
  if (!known) return;
  query();
  known = status_ok(s.link.status);
  if (!known) s.status_failure = s.link.status;
}
