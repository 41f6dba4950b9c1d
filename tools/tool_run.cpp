#include "tools/tool_run.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "driver/driver_codes.h"
#include "protocol/status_codes.h"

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
    default: return nullptr;
  }
}

}  // namespace

std::string printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      shown += c;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", u);
    shown += escape;
  }
  return shown;
}

int tool_fail(const ToolRun& run, int exit, const std::string& subject, const std::string& reason) {
  std::string line = "tarvik: " + run.command + ": ";
  if (!subject.empty()) line += printable(subject) + ": ";
  line += reason;
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  return exit;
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
