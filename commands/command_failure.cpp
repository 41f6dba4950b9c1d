/*
 * Overwrites the connection's status with a command's own failure, cutting the name to fit
 * file_name.
 */
#include "commands/command_failure.h"

#include <cstdio>

int32_t report_command_failure(BrickConnection& link, CommandFailure failure, const char* command) {
  link.status.code = static_cast<int32_t>(failure);
  std::snprintf(link.status.file_name, sizeof link.status.file_name, "%s", command);
  link.status.line = 0;
  return link.status.code;
}
