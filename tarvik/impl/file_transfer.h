// Whole files between the PC and the brick's flash, over the handles of
// files/: the one upload (new files, and the replacement that keeps a whole
// copy on the brick at every moment) and the one download. Private to the
// library (not installed).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <tarvik/brick.h>

#include "tarvik/impl/brick_state.h"

namespace tarvik {
inline namespace v0 {
namespace detail {

// The files a pattern finds ('*' anywhere: the brick is asked for whole-part
// stars and what it gives is filtered); empty when none matches.
Result<std::vector<FileEntry>> find_files(BrickConnection& link, std::string_view pattern);
Result<void> delete_file(BrickConnection& link, std::string_view name);

// What the upload tells besides its result: earlier runs' temporaries it
// removed (info) and a replacement it could not make safe (warning).
using TransferNote = std::function<void(LogLevel level, const std::string& note)>;

// Checks, then writes bytes as name: a new file, or (with replace) the
// replacement through a temporary. Reports progress and looks for a cancel
// between pieces; whatever stops it cleans up after itself.
Result<void> upload_file(BrickCall& call, std::string_view name, std::span<const std::uint8_t> bytes,
                         const UploadOptions& options, const TransferNote& note);

Result<std::vector<std::uint8_t>> download_file(BrickCall& call, std::string_view name, const TransferProgress& progress);

// The brick name a replacement of name is written under first: "~" before
// the name part, the same extension; a name part too long for the mark
// keeps 9 characters and a hash of the whole name.
std::string temporary_brick_name(const std::string& name);

}  // namespace detail
}  // namespace v0
}  // namespace tarvik
