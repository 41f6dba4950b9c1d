/*
 * Carries out the subcommands that list, describe, rename and inspect bricks. Those that work on
 * one brick check their arguments first, so a bad one costs no search, then open the brick through
 * open_chosen_brick, ask it, and let go of it before any result or error is printed. Results go
 * out as aligned text or, where JSON is supported, as one JSON value. Text output passes names
 * from the brick through visible_text, while JSON gets them as they are.
 */
#include "tools/brick_tools.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "protocol/visible_text.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"

namespace {

// A brick's name holds this many characters.
constexpr std::size_t kLongestBrickName = 15;

// The minor number is not padded: 1 and 5 give "1.5", not "1.05".
std::string version_text(const tarvik::Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::string address_text(const std::array<uint8_t, 6>& address) {
  // Six pairs of digits, five colons and the closing null make exactly 18.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

void hex_dump(uint32_t offset, const std::vector<uint8_t>& bytes) {
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("%04X:", static_cast<unsigned>(offset + row));
    std::string text;
    // Runs over all 16 columns even past the end of bytes, so the text column stays aligned. With
    // 20 bytes, the second row prints four values and twelve blanks of three spaces.
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        std::printf(" %02X", bytes[i]);
        // Bytes outside printable ASCII show as a dot, keeping one character per byte and control
        // codes off the terminal.
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      } else {
        std::printf("   ");
      }
    }
    std::printf("  %s\n", text.c_str());
  }
}

}  // namespace

int tool_bricks(const ToolRun& run) {
  std::vector<BrickSeen> seen;
  // The search has already printed the reason for each place; this adds the closing error line and
  // the exit status.
  if (!find_bricks(run, seen)) return tool_fail(run, kToolFailed, "", "no brick found");
  if (run.json) {
    nlohmann::json bricks = nlohmann::json::array();
    for (const BrickSeen& b : seen) bricks.push_back({{"name", b.name}, {"resource", b.resource_name}});
    tool_print_json(bricks);
  } else {
    for (const BrickSeen& b : seen) std::printf("%-15s %s\n", wire::visible_text(b.name).c_str(), wire::visible_text(b.resource_name).c_str());
  }
  return kToolOk;
}

int tool_info(const ToolRun& run) {
  std::optional<tarvik::Brick> brick;
  int result = open_chosen_brick(run, BrickUse::kReads, brick);
  if (result != kToolOk) return result;
  // Asked in the order the brick has always been asked; the first failure ends it.
  tarvik::DeviceInfo info;
  int battery = 0;
  uint32_t sleep_limit = 0;
  std::optional<std::string> program;
  // Tests false until an error is assigned, so each question below is asked only if the ones
  // before it succeeded.
  tarvik::Error failed;
  if (auto asked = brick->info()) info = asked.value();
  else failed = asked.error();
  if (!failed) {
    if (auto asked = brick->battery_millivolts()) battery = asked.value();
    else failed = asked.error();
  }
  if (!failed) {
    if (auto asked = brick->keep_alive()) sleep_limit = asked.value();
    else failed = asked.error();
  }
  if (!failed) {
    // The value is itself optional: no running program is a successful answer, shown as null in
    // JSON and "none" in text, not an error.
    if (auto asked = brick->running_program()) program = asked.value();
    else failed = asked.error();
  }
  // Everything printed below was copied into locals, so the brick is no longer needed.
  brick.reset();
  if (failed) return tool_fail(run, kToolFailed, "", failed.message());

  const bool has_program = program.has_value();
  if (run.json) {
    tool_print_json({{"name", info.name},
                     {"bluetooth_address", address_text(info.bluetooth_address)},
                     {"signal_strength", info.signal_strength},
                     {"free_flash", info.free_flash},
                     {"firmware", version_text(info.firmware)},
                     {"protocol", version_text(info.protocol)},
                     {"battery_mv", battery},
                     {"sleep_limit_ms", sleep_limit},
                     {"running_program", has_program ? nlohmann::json(*program) : nlohmann::json(nullptr)}});
    return kToolOk;
  }
  std::printf("name:              %s\n", wire::visible_text(info.name).c_str());
  std::printf("bluetooth address: %s\n", address_text(info.bluetooth_address).c_str());
  std::printf("signal strength:   %u\n", info.signal_strength);
  std::printf("free flash:        %u bytes\n", info.free_flash);
  std::printf("firmware:          %s\n", version_text(info.firmware).c_str());
  std::printf("protocol:          %s\n", version_text(info.protocol).c_str());
  std::printf("battery:           %d mV\n", battery);
  std::printf("sleep time limit:  %u ms\n", sleep_limit);
  std::printf("running program:   %s\n", has_program ? wire::visible_text(*program).c_str() : "none");
  return kToolOk;
}

int tool_rename(const ToolRun& run, const std::string& name) {
  // Bytes of 0x80 and up fail whether char is signed or not: they are either negative or above
  // 0x7E.
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (name.empty() || name.size() > kLongestBrickName || !printable)
    return tool_fail(run, kToolUsage, name, "a brick name is 1 to 15 printable characters");
  std::optional<tarvik::Brick> brick;
  int result = open_chosen_brick(run, BrickUse::kChanges, brick);
  if (result != kToolOk) return result;
  // The outcome is held in its own variable, because it is read after the brick is gone.
  const tarvik::Result<void> renamed = brick->set_name(name);
  brick.reset();
  if (!renamed) return tool_fail(run, kToolFailed, name, renamed.error().message());
  tool_say(run, "renamed the brick to " + name);
  return kToolOk;
}

int tool_modules(const ToolRun& run, const std::string& pattern) {
  std::string why;
  // Passes true where tool_iomap passes false: a listing takes a pattern, a read needs one
  // module's name.
  if (!tarvik::file_name_ok(pattern, true, why)) return tool_fail(run, kToolUsage, pattern, why);
  std::optional<tarvik::Brick> brick;
  int result = open_chosen_brick(run, BrickUse::kReads, brick);
  if (result != kToolOk) return result;
  const auto listed = brick->modules(pattern);
  brick.reset();
  if (!listed) return tool_fail(run, kToolFailed, pattern, listed.error().message());
  // Refers into listed, which must stay alive until the printing is done.
  const std::vector<tarvik::ModuleEntry>& found = listed.value();
  if (run.json) {
    nlohmann::json modules = nlohmann::json::array();
    for (const tarvik::ModuleEntry& m : found)
      modules.push_back({{"name", m.name}, {"id", m.id}, {"size", m.size}, {"io_map_size", m.io_map_size}});
    tool_print_json(modules);
  } else {
    for (const tarvik::ModuleEntry& m : found)
      std::printf("%-19s 0x%08X %8u %6u\n", wire::visible_text(m.name).c_str(), m.id, m.size, m.io_map_size);
  }
  return kToolOk;
}

int tool_iomap(const ToolRun& run, const std::string& module_text, uint32_t offset, uint32_t length) {
  // "Display" becomes "Display.mod", while a name that already has a dot is left alone. The
  // completed name is what gets checked, sent and shown in errors.
  const std::string name = with_extension(module_text, ".mod");
  std::string why;
  if (!tarvik::file_name_ok(name, false, why)) return tool_fail(run, kToolUsage, name, why);
  std::optional<tarvik::Brick> brick;
  int result = open_chosen_brick(run, BrickUse::kReads, brick);
  if (result != kToolOk) return result;
  const auto read = brick->read_io_map(name, offset, length);
  brick.reset();
  if (!read) return tool_fail(run, kToolFailed, name, read.error().message());
  const std::vector<uint8_t>& bytes = read.value();
  // The starting offset is passed on so that row labels count from the start of the IO map: a read
  // from offset 32 begins with the label 0020.
  hex_dump(offset, bytes);
  return kToolOk;
}
