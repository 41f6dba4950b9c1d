#include "tools/brick_tools.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/brick_commands.h"
#include "files/brick_module.h"
#include "files/brick_module_iterator.h"
#include "link/brick_info.h"
#include "protocol/name_field.h"
#include "protocol/status_codes.h"
#include "protocol/visible_text.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"

namespace {


std::string version_text(uint8_t major, uint8_t minor) { return std::to_string(major) + "." + std::to_string(minor); }

std::string address_text(const uint8_t (&address)[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

struct ModuleEntry {
  std::string name;
  uint32_t id = 0, size = 0, io_map_size = 0;
};

void hex_dump(uint32_t offset, const std::vector<uint8_t>& bytes) {
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("%04X:", static_cast<unsigned>(offset + row));
    std::string text;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        std::printf(" %02X", bytes[i]);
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
  BrickConnection link;
  int result = open_chosen_brick(run, BrickUse::kReads, link);
  if (result != kToolOk) return result;
  BrickDeviceInfo info;
  BrickVersions versions;
  uint32_t sleep_limit = 0;
  std::string program;
  int failed = 0;
  if (!brick_device_info(link, info) || !brick_versions(link, versions)) failed = link.status.code;
  const int battery = failed ? 0 : brick_battery_level(link);
  if (!failed && status_fatal(link.status)) failed = link.status.code;
  if (!failed) failed = brick_sleep_time_limit(link, sleep_limit);
  int running = failed ? 0 : brick_current_program_name(link, program);
  if (!failed && running != 0 && running != wire::kNoActiveProgram) failed = running;
  link_close(link);
  if (failed) return tool_fail(run, kToolFailed, "", reason_text(failed));

  const bool has_program = running == 0;
  if (run.json) {
    tool_print_json({{"name", info.name},
                     {"bluetooth_address", address_text(info.bluetooth_address)},
                     {"signal_strength", info.signal_strength},
                     {"free_flash", info.free_flash},
                     {"firmware", version_text(versions.firmware_major, versions.firmware_minor)},
                     {"protocol", version_text(versions.protocol_major, versions.protocol_minor)},
                     {"battery_mv", battery},
                     {"sleep_limit_ms", sleep_limit},
                     {"running_program", has_program ? nlohmann::json(program) : nlohmann::json(nullptr)}});
    return kToolOk;
  }
  std::printf("name:              %s\n", wire::visible_text(info.name).c_str());
  std::printf("bluetooth address: %s\n", address_text(info.bluetooth_address).c_str());
  std::printf("signal strength:   %u\n", info.signal_strength);
  std::printf("free flash:        %u bytes\n", info.free_flash);
  std::printf("firmware:          %s\n", version_text(versions.firmware_major, versions.firmware_minor).c_str());
  std::printf("protocol:          %s\n", version_text(versions.protocol_major, versions.protocol_minor).c_str());
  std::printf("battery:           %d mV\n", battery);
  std::printf("sleep time limit:  %u ms\n", sleep_limit);
  std::printf("running program:   %s\n", has_program ? wire::visible_text(program).c_str() : "none");
  return kToolOk;
}

int tool_rename(const ToolRun& run, const std::string& name) {
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (name.empty() || name.size() > wire::kBrickNameLength || !printable)
    return tool_fail(run, kToolUsage, name, "a brick name is 1 to 15 printable characters");
  BrickConnection link;
  int result = open_chosen_brick(run, BrickUse::kChanges, link);
  if (result != kToolOk) return result;
  const bool renamed = brick_set_name(link, name);
  const int32_t code = link.status.code;
  link_close(link);
  if (!renamed) return tool_fail(run, kToolFailed, name, reason_text(code));
  tool_say(run, "renamed the brick to " + name);
  return kToolOk;
}

int tool_modules(const ToolRun& run, const std::string& pattern) {
  std::string why;
  if (!brick_pattern_ok(pattern, why)) return tool_fail(run, kToolUsage, pattern, why);
  BrickConnection link;
  int result = open_chosen_brick(run, BrickUse::kReads, link);
  if (result != kToolOk) return result;
  std::vector<ModuleEntry> found;
  BrickModuleIterator it;
  const int32_t code = module_iter_create(link, pattern.c_str(), it);
  if (code == 0) {
    do {
      BrickModule module;
      ModuleEntry entry;
      if (module_iter_module(it, module) != 0) break;
      module_name(module, entry.name);
      module_id(module, entry.id);
      module_size(module, entry.size);
      module_io_map_size(module, entry.io_map_size);
      link_destroy_module(link, module);
      found.push_back(entry);
    } while (module_iter_advance(it) == 0);
  }
  link_destroy_module_iterator(link, it);
  link_close(link);
  // A pattern that matches nothing is an empty list, not a failure.
  if (code != 0 && code != brickdrv::brick_status_code(wire::kModuleNotFound)) return tool_fail(run, kToolFailed, pattern, reason_text(code));
  if (run.json) {
    nlohmann::json modules = nlohmann::json::array();
    for (const ModuleEntry& m : found)
      modules.push_back({{"name", m.name}, {"id", m.id}, {"size", m.size}, {"io_map_size", m.io_map_size}});
    tool_print_json(modules);
  } else {
    for (const ModuleEntry& m : found)
      std::printf("%-19s 0x%08X %8u %6u\n", wire::visible_text(m.name).c_str(), m.id, m.size, m.io_map_size);
  }
  return kToolOk;
}

int tool_iomap(const ToolRun& run, const std::string& module_text, uint32_t offset, uint32_t length) {
  const std::string name = with_extension(module_text, ".mod");
  std::string why;
  if (!brick_file_name_ok(name, why)) return tool_fail(run, kToolUsage, name, why);
  BrickConnection link;
  int result = open_chosen_brick(run, BrickUse::kReads, link);
  if (result != kToolOk) return result;
  BrickModule module;
  int32_t code = 0;
  module_create(link, name.c_str(), 0, 0, 0, code, module);
  uint32_t map_size = 0;
  if (code == 0 && module_io_map_size(module, map_size) == 0 && uint64_t{offset} + length > map_size) {
    link_destroy_module(link, module);
    link_close(link);
    return tool_fail(run, kToolFailed, name, "its I/O map is " + std::to_string(map_size) + " bytes long");
  }
  std::vector<uint8_t> bytes(length);
  if (code == 0 && module_read_io_map(module, bytes.data(), offset, length) != 0) code = -1;
  link_destroy_module(link, module);
  const int32_t link_code = link.status.code;
  link_close(link);
  if (code == -1) return tool_fail(run, kToolFailed, name, "the I/O map read failed (" + reason_text(link_code < 0 ? link_code : brickdrv::kTransferIncomplete) + ")");
  if (code != 0) return tool_fail(run, kToolFailed, name, reason_text(code));
  hex_dump(offset, bytes);
  return kToolOk;
}
