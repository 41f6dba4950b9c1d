// Names on the PC's side of a transfer: which names from the brick may
// become a local file, and the extension a command adds. (What the brick
// takes as a file name or a pattern is the library's: tarvik::file_name_ok.)
#pragma once

#include <string>

bool is_pattern(const std::string& name);

// A name from the brick that may be written as a file in a directory: not
// empty, not "." or "..", no '/', no control characters. Anything else could
// land outside the target directory or fool a terminal.
bool local_name_safe(const std::string& name);

// name with extension appended when it has none ("Demo" and ".rxe" give
// "Demo.rxe").
std::string with_extension(const std::string& name, const std::string& extension);
