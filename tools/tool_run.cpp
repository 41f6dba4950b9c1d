#include "tools/tool_run.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "driver/driver_codes.h"

namespace {

const char* status_byte_text(int status) {
  switch (status) {
    case 0x20: return "a communication transaction is still pending";
    case 0x40: return "the mailbox is empty";
    case 0x81: return "the brick has no more handles";
    case 0x82: return "not enough free flash on the brick";
    case 0x83: return "no more files";
    case 0x84: return "end of file expected";
    case 0x85: return "end of file";
    case 0x86: return "not a linear file";
    case 0x87: return "no such file on the brick";
    case 0x88: return "the handle is already closed";
    case 0x89: return "not enough contiguous free flash on the brick";
    case 0x8A: return "the brick reported an undefined error";
    case 0x8B: return "the file is busy";
    case 0x8C: return "the brick has no write buffers";
    case 0x8D: return "appending is not possible";
    case 0x8E: return "the file is full";
    case 0x8F: return "a file of that name is on the brick";
    case 0x90: return "no such module";
    case 0x91: return "out of the module's boundary";
    case 0x92: return "the brick refuses the file name";
    case 0x93: return "illegal handle";
    case 0xBD: return "the brick refused (no such file on the brick?)";
    case 0xBE: return "the brick does not know the command";
    case 0xBF: return "the brick found the command malformed";
    case 0xC0: return "data out of range";
    case 0xDD: return "communication bus error";
    case 0xDE: return "no free memory in the brick's communication buffer";
    case 0xDF: return "channel not valid";
    case 0xE0: return "channel not configured or busy";
    case 0xEC: return "no program is running on the brick";
    case 0xED: return "illegal size";
    case 0xEE: return "illegal mailbox";
    case 0xEF: return "invalid field";
    case 0xF0: return "bad input or output";
    case 0xFB: return "the brick has not enough memory";
    case 0xFF: return "bad arguments";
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
  if (status > 0) {
    if (const char* text = status_byte_text(status)) return text;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "the brick answered status 0x%02X", static_cast<unsigned>(status));
    return buffer;
  }
  return brickdrv::driver_code_message(code);
}
