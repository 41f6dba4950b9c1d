/*
 * Gives the subcommands their common output, number parsing and library context. Numbers arrive as
 * text and go through one range check behind whole_number and real_number, which report a bad one
 * through tool_fail and hand its status back in result. Errors and log lines go to standard error,
 * confirmations and JSON to standard output.
 */
#include "tools/tool_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "protocol/visible_text.h"


int tool_fail(const ToolRun& run, int exit, const std::string& subject, const std::string& reason) {
  std::string line = "tarvik: ";
  if (!run.command.empty()) line += run.command + ": ";
  if (!subject.empty()) line += wire::visible_text(subject) + ": ";
  line += reason;
  // Pushes out what was already printed, so that it comes before the error when both streams go to
  // the same place.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  if (exit == kToolUsage) {
    const bool own_help = !run.command.empty() && run.command != "help";
    std::fprintf(stderr, "Try 'tarvik %s--help'.\n", own_help ? (run.command + " ").c_str() : "");
  }
  return exit;
}

namespace {

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Sets result only on failure, where the error has already been printed and the caller just
// returns it. The text is made visible here because tool_fail does that for its subject alone.
bool number_in_range(const ToolRun& run, const std::string& text, const NumberRange& range, bool whole, double& value,
                     int& result) {
  const std::string unit = *range.unit ? std::string(" ") + range.unit : "";
  const std::string span = "(" + number_text(range.lowest) + " to " + number_text(range.highest) + unit + ")";
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12abc" leaves end on "a" and is
  // refused. It does accept "inf" and "nan", which isfinite catches, and reports a value too large
  // for a double through errno, hence the reset before the call.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    result = tool_fail(run, kToolUsage, "", wire::visible_text(text) + " is not a number " + span);
    return false;
  }
  if (whole && value != std::floor(value)) {
    result = tool_fail(run, kToolUsage, "", wire::visible_text(text) + " is not a whole number " + span);
    return false;
  }
  if (value < range.lowest || value > range.highest) {
    result = tool_fail(run, kToolUsage, "", wire::visible_text(text) + " is out of range " + span);
    return false;
  }
  return true;
}

}  // namespace

// Goes through double, so "1e3" is taken as 1000 while "12.5" is refused. value is left alone on
// failure, and the cast is sound as long as the range fits in a long.
bool whole_number(const ToolRun& run, const std::string& text, const NumberRange& range, long& value, int& result) {
  double read = 0;
  if (!number_in_range(run, text, range, true, read, result)) return false;
  value = static_cast<long>(read);
  return true;
}

bool real_number(const ToolRun& run, const std::string& text, const NumberRange& range, double& value, int& result) {
  return number_in_range(run, text, range, false, value, result);
}

void tool_say(const ToolRun& run, const std::string& line) {
  if (run.quiet) return;
  std::printf("%s\n", line.c_str());
}

void tool_print_json(const nlohmann::json& document) {
  std::cout << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

tarvik::Context tool_context() {
  tarvik::Context context = tarvik::Context::from_environment();
  const bool tracing = context.settings().trace;
  context.set_log_handler(
      [](tarvik::LogLevel level, std::string_view message) {
        // Trace lines carry their own "[tarvik SECONDS]" head; search notes
        // (debug) are shown from the report, only when no brick came.
        if (level == tarvik::LogLevel::trace) {
          // A string_view need not end in a null character, so the length is passed along with the
          // pointer.
          std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        } else if (level <= tarvik::LogLevel::warning) {
          std::fprintf(stderr, "tarvik: %.*s\n", static_cast<int>(message.size()), message.data());
          std::fflush(stderr);
        }
      },
      tracing ? tarvik::LogLevel::trace : tarvik::LogLevel::warning);
  return context;
}
