// `tarvik watch PORT=KIND ...`: the readings of the ports named, at a rate,
// as text lines, CSV (--csv FILE) or JSON lines (--json), for a count of
// samples or a time, or until interrupted.
#pragma once

#include <string>
#include <vector>

#include "tools/tool_run.h"

struct WatchArguments {
  std::vector<std::string> ports;  // "PORT=KIND"
  double rate_hz = 10;
  std::string csv;  // a file; "-": standard output
  int count = 0;    // 0: no limit
  double seconds = 0;
};

int tool_watch(const ToolRun& run, const WatchArguments& arguments);
