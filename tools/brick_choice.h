// Which brick a subcommand works on: the only one found, or the one --brick
// names. A command that changes a brick never guesses among several.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <tarvik/brick.h>

#include "tools/tool_run.h"

enum class BrickUse { kReads, kChanges };

// Searches once (USB, then TARVIK_BRICKS and paired Bluetooth bricks) and
// opens the chosen brick, and only it, into brick. --brick NAME takes the
// brick of that resource name, else the bricks of exactly that name, else
// those whose resource name contains NAME. Returns kToolOk, or the exit
// status after the error line.
int open_chosen_brick(const ToolRun& run, BrickUse use, std::optional<tarvik::Brick>& brick);

// Every brick one search finds: name and resource name, in search order.
struct BrickSeen {
  std::string name;
  std::string resource_name;
};
bool find_bricks(const ToolRun& run, std::vector<BrickSeen>& seen);
