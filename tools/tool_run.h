// What every subcommand shares: the library's context, its name, the
// options that hold everywhere, the exit statuses and the one-line error.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>
#include <tarvik/context.h>

enum ToolExit : int {
  kToolOk = 0,
  kToolFailed = 1,  // the brick refused, the link failed, a local file could not be made
  kToolUsage = 2,   // a bad command line
};

struct ToolRun {
  tarvik::Context context;  // the program's (settings from the environment): every brick is opened through it
  std::string command;  // the subcommand's name, for messages
  std::string brick;    // --brick: the brick's name; empty takes the only one
  bool quiet = false;   // --quiet: no confirmations, no progress
  bool json = false;    // --json: one JSON document on standard output
};

// "tarvik: COMMAND: SUBJECT: REASON" on standard error (no subject part when
// it is empty); returns exit so a caller can return it at once. A usage
// error (kToolUsage) gets a second line, "Try 'tarvik COMMAND --help'.".
int tool_fail(const ToolRun& run, int exit, const std::string& subject, const std::string& reason);

// A number on the command line, checked against its range; the error names
// the range and its unit ("abc is not a number (200 to 14000 Hz)").
struct NumberRange {
  double lowest;
  double highest;
  const char* unit;  // "Hz", "ms"; empty for a count
};
bool whole_number(const ToolRun& run, const std::string& text, const NumberRange& range, long& value, int& result);
bool real_number(const ToolRun& run, const std::string& text, const NumberRange& range, double& value, int& result);

// A confirmation on standard output, unless --quiet.
void tool_say(const ToolRun& run, const std::string& line);

// One JSON document on standard output; bytes that are not UTF-8 (names and
// messages come from the brick) are replaced, never a failure.
void tool_print_json(const nlohmann::json& document);

// The context of a run: settings from the environment; warnings and errors
// on standard error as "tarvik: MESSAGE", telegrams (TARVIK_TRACE) as the
// trace writes them.
tarvik::Context tool_context();
