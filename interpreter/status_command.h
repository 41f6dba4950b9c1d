// "GetStatus();": the brick's state read afresh and shown as a short report.
#pragma once

void show_status();

#include <string>

#include "session/console_state.h"

// Reads battery, firmware and protocol versions and free flash, in order,
// into the record; stops at the first query that fails, marks it and the
// rest unknown and keeps the failure in status_failure. True when all worked.
bool refresh_status_fields(ConsoleState& s);

// Marks the four fields unknown (a refresh that was not asked).
void forget_status_fields(ConsoleState& s);

// What stands in the report for a value whose query failed.
inline constexpr const char* kUnknownValue = "unknown";

// text when known, else kUnknownValue.
std::string known_or_unknown(bool known, const std::string& text);
