// The subcommands on the brick's files: list, upload, download, delete.
#pragma once

#include <string>
#include <vector>

#include "tools/tool_run.h"

int tool_list(const ToolRun& run, const std::string& pattern);
// as: the brick name of a single file (empty: each file's own name).
int tool_upload(const ToolRun& run, const std::vector<std::string>& paths, const std::string& as, bool force);
// names may be search patterns ("*.rdt"); to: the target directory.
int tool_download(const ToolRun& run, const std::vector<std::string>& names, const std::string& to, bool force);
int tool_delete(const ToolRun& run, const std::vector<std::string>& names);
