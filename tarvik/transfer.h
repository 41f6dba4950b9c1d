/// \file
/// What file transfers and listings of a brick take and give: the kinds of
/// file the brick keeps, the options of an upload, progress reports, and
/// the entries of a listing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tarvik/context.h>
#include <tarvik/export.h>

namespace tarvik {
inline namespace v0 {

/// How the brick keeps a file.
enum class FileKind {
  automatic,   ///< by the name's extension: contiguous for .rxe .ric .rtm .sys, data for .rdt, else plain
  plain,       ///< stored wherever flash is free
  contiguous,  ///< in one piece, as programs and pictures must be to run or show from flash
  data,        ///< a data log a program on the brick may append to
};

/// The kind automatic picks for name (never automatic itself).
TARVIK_EXPORT FileKind file_kind_for(std::string_view name) noexcept;

/// Called after each piece of a transfer with the bytes done and the
/// total; on the thread that transfers. To stop a transfer, call
/// Brick::cancel() (also from here); no other call on the brick, and no
/// exception, may come from here.
using TransferProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

/// Told what an upload did besides its result: a temporary an earlier,
/// stopped upload left and this one removed (LogLevel::info), or a
/// replacement that had no room to keep the old file meanwhile
/// (LogLevel::warning). Without one, the lines go to the context's log.
using TransferNotes = std::function<void(LogLevel level, const std::string& note)>;

/// How an upload writes its file.
struct UploadOptions {
  FileKind kind = FileKind::automatic;  ///< how the brick keeps it
  /// A file of that name is replaced (without: Errc::already_exists). The
  /// new bytes go to a temporary ("~NAME.EXT") first, checked by the
  /// brick's size of it, so a whole copy is on the brick at every moment.
  bool replace = false;
  TransferProgress progress;  ///< empty: no reports; a replacement reports its two passes as one
  TransferNotes notes;        ///< empty: the context's log hears them
};

/// A file in the brick's flash, as a listing gives it.
struct FileEntry {
  std::string name;        ///< at most 19 characters (15, a point, 3)
  std::uint32_t size = 0;  ///< bytes
};

/// A firmware module of the brick, as a listing gives it.
struct ModuleEntry {
  std::string name;               ///< "Command.mod"
  std::uint32_t id = 0;           ///< the module's id
  std::uint32_t size = 0;         ///< bytes of its code
  std::uint32_t io_map_size = 0;  ///< bytes of its I/O map
};

/// A brick file name: 1 to 15 characters, a point, 1 to 3 characters,
/// printable ASCII without '*', '/', '\\' or a second point; a pattern may
/// hold '*' anywhere ("*.*", "*.rxe", "Demo.*", "Log*.rdt"), each part
/// within those lengths once its stars are gone. False with the reason in why.
TARVIK_EXPORT bool file_name_ok(std::string_view name, bool pattern, std::string& why);

}  // namespace v0
}  // namespace tarvik
