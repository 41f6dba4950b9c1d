#include "tools/tool_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "driver/driver_codes.h"
#include "protocol/status_codes.h"
#include "protocol/visible_text.h"

namespace {

// Where the brick's own words would puzzle a user of the tools.
const char* status_byte_text(int status) {
  switch (status) {
    case wire::kMailboxEmpty: return "the mailbox is empty";
    case wire::kNoSpace: return "not enough free flash on the brick";
    case wire::kNoLinearSpace: return "not enough contiguous free flash on the brick";
    case wire::kFileNotFound: return "no such file on the brick";
    case wire::kUndefinedError: return "the brick reported an undefined error";
    case wire::kFileExists: return "a file of that name is on the brick";
    case wire::kModuleNotFound: return "no such module";
    case wire::kIllegalFileName: return "the brick refuses the file name";
    case wire::kRequestFailed: return "the brick refused (no such file on the brick?)";
    case wire::kNoActiveProgram: return "no program is running on the brick";
    case wire::kFileIsBusy: return "the file is in use on the brick (a transfer that was stopped may hold it)";
    case wire::kNoMoreHandles: return "the brick has no free file handles";
    default: return nullptr;
  }
}

}  // namespace

int tool_fail(const ToolRun& run, int exit, const std::string& subject, const std::string& reason) {
  std::string line = "tarvik: ";
  if (!run.command.empty()) line += run.command + ": ";
  if (!subject.empty()) line += wire::visible_text(subject) + ": ";
  line += reason;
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

bool number_in_range(const ToolRun& run, const std::string& text, const NumberRange& range, bool whole, double& value,
                     int& result) {
  const std::string unit = *range.unit ? std::string(" ") + range.unit : "";
  const std::string span = "(" + number_text(range.lowest) + " to " + number_text(range.highest) + unit + ")";
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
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

std::string reason_text(int code) {
  int status = code;
  if (code <= brickdrv::kBrickStatusBase && code >= brickdrv::kBrickStatusBase - 0xFF)
    status = brickdrv::kBrickStatusBase - code;
  if (status > 0 && status <= 0xFF) {
    if (const char* text = status_byte_text(status)) return text;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, " (status 0x%02X)", static_cast<unsigned>(status));
    return std::string("the brick says: ") + wire::status_message(static_cast<uint8_t>(status)) + buffer;
  }
  return brickdrv::driver_code_message(code);
}
