// Names on both sides of a transfer: what the brick accepts as a file name,
// which kind of file a name asks for, and which names from the brick may
// become a local file.
#pragma once

#include <string>

// A file name the brick takes: 1 to 15 characters, a point, 1 to 3
// characters; printable ASCII without '*', '/', '\\' or a second point.
// False with the reason in why.
bool brick_file_name_ok(const std::string& name, std::string& why);

// A search pattern: a file name with '*' anywhere ("*.*", "*.rxe", "Demo.*",
// "Log*.rdt"), each part within the brick's lengths once its stars are gone.
bool brick_pattern_ok(const std::string& pattern, std::string& why);
// What to ask the brick for a pattern: the brick takes '*' only for a whole
// part, so "Log*.rdt" asks for "*.rdt" (the caller keeps what matches).
std::string brick_search_pattern(const std::string& pattern);
bool is_pattern(const std::string& name);

// How an upload opens a file: programs and pictures are linear files, data
// logs data files, the rest plain files.
enum class UploadKind { kPlain, kLinear, kData };
UploadKind upload_kind(const std::string& name);

// A name from the brick that may be written as a file in a directory: not
// empty, not "." or "..", no '/', no control characters. Anything else could
// land outside the target directory or fool a terminal.
bool local_name_safe(const std::string& name);

// name with extension appended when it has none ("Demo" and ".rxe" give
// "Demo.rxe").
std::string with_extension(const std::string& name, const std::string& extension);
