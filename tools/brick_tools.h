// The subcommands about bricks themselves: bricks, info, rename, modules,
// iomap.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tool_run.h"

// reset: first reset the USB port of every brick on USB (a last resort for a
// stuck brick), then list them as they come back.
int tool_bricks(const ToolRun& run, bool reset = false);
int tool_info(const ToolRun& run);
int tool_rename(const ToolRun& run, const std::string& name);
int tool_modules(const ToolRun& run, const std::string& pattern);
int tool_iomap(const ToolRun& run, const std::string& module, uint32_t offset, uint32_t length);
