// The files and modules of a brick: uploads (free flash checked first, in
// pieces with progress, a failed one cleaned up), downloads, removal,
// listings, and module I/O maps, over the handles of files/.
#include <tarvik/brick.h>

#include <algorithm>
#include <climits>

#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "files/brick_module.h"
#include "files/brick_module_iterator.h"
#include "link/brick_info.h"
#include "protocol/status_codes.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

using detail::BrickCall;
using detail::error_of_code;

namespace {

// Pieces of a transfer between progress reports and looks for a cancel:
// large enough that the driver can keep the link busy, small enough for a
// live bar.
constexpr int32_t kPiece = 4096;
constexpr uint32_t kLongestIoMapRead = 65535;

bool is_status(int32_t code, uint8_t status) { return code == brickdrv::brick_status_code(status); }

// A file handle on the brick, given back when it goes.
class FileOnBrick {
 public:
  FileOnBrick(BrickConnection& link, std::string_view name) : link_(link) {
    made_ = file_create(link, std::string(name).c_str(), file_) == kFileOk;
  }
  ~FileOnBrick() { file_destroy(link_, file_); }
  FileOnBrick(const FileOnBrick&) = delete;
  FileOnBrick& operator=(const FileOnBrick&) = delete;

  bool made() const { return made_; }
  BrickFile& file() { return file_; }
  Error failure() const { return error_of_code(file_.last_code, &link_); }

 private:
  BrickConnection& link_;
  BrickFile file_ = file_init();
  bool made_ = false;
};

// The files pattern finds; an empty list when none matches.
Result<std::vector<FileEntry>> search(BrickConnection& link, std::string_view pattern) {
  std::vector<FileEntry> found;
  BrickFileIterator it;
  if (iter_create_files(link, std::string(pattern).c_str(), it) != 0) {
    if (is_status(it.last_code, wire::kFileNotFound)) return found;
    return error_of_code(it.last_code, &link);
  }
  do {
    found.push_back({iter_name(it).value_or(""), static_cast<std::uint32_t>(std::max<int32_t>(iter_size(it), 0))});
  } while (iter_advance(it) == 0);
  iter_destroy_files(link, it);
  return found;
}

Result<void> remove_file(BrickConnection& link, std::string_view name) {
  FileOnBrick file(link, name);
  if (!file.made()) return detail::bad_argument("file_name", "the driver takes no file of that name");
  if (file_remove(file.file()) != 0) return file.failure();
  return {};
}

uint32_t open_mode(FileKind kind) {
  switch (kind) {
    case FileKind::contiguous: return kFileLinearWrite;
    case FileKind::data: return kFileDataWrite;
    case FileKind::plain:
    case FileKind::automatic: break;
  }
  return kFileWrite;
}

// Writes one file whose name is free on the brick; a failure midway deletes
// what was written.
Result<void> write_new(BrickCall& call, std::string_view name, std::span<const std::uint8_t> bytes,
                       const UploadOptions& options) {
  FileOnBrick file(call.link(), name);
  if (!file.made()) return detail::bad_argument("file_name", "the driver takes no file of that name");
  const FileKind kind = options.kind == FileKind::automatic ? file_kind_for(name) : options.kind;
  const auto size = static_cast<int32_t>(bytes.size());
  if (file_open(file.file(), open_mode(kind), size) != 0) return file.failure();
  int32_t done = 0;
  Error failure;
  while (done < size && !failure) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_write(file.file(), bytes.data() + done, piece) != 0) failure = file.failure();
    else done += piece;
    if (options.progress) options.progress(static_cast<uint64_t>(done), bytes.size());
    if (!failure && done < size && call.cancelled()) failure = detail::cancelled_error();
  }
  const detail::StopHeldBack cleaning_up(*call.brick().stop);
  file_close(file.file());
  if (!failure) return {};
  const bool removed = file_remove(file.file()) == 0;
  return Error(failure.code(), "the transfer failed (" + failure.message() + "); " +
                                   (removed ? "the partial file was deleted" : "the partial file could not be deleted"));
}

}  // namespace

Result<void> Brick::upload(std::string_view file_name, std::span<const std::uint8_t> bytes,
                           const UploadOptions& options) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return detail::bad_argument("bytes", "more than a file holds");
  TARVIK_BRICK_CALL(state_, call);
  if (call.cancelled()) return detail::cancelled_error();
  auto existing = search(call.link(), file_name);
  if (!existing) return existing.error();
  if (!existing.value().empty() && !options.replace)
    return Error(Errc::already_exists, "a file of that name is on the brick");
  BrickDeviceInfo info;
  if (!brick_device_info(call.link(), info)) return detail::outcome(call.link()).error();
  // The file replaced gives its flash back; the check comes before it goes,
  // so a refused upload leaves it on the brick.
  const uint64_t freed = existing.value().empty() ? 0 : existing.value().front().size;
  if (bytes.size() > info.free_flash + freed)
    return Error(Errc::no_space, "not enough free flash on the brick (" + std::to_string(bytes.size()) +
                                     " bytes needed, " + std::to_string(info.free_flash + freed) + " free)");
  if (!existing.value().empty())
    if (auto removed = remove_file(call.link(), file_name); !removed)
      return Error(removed.code(), "cannot delete the file on the brick: " + removed.error().message());
  return write_new(call, file_name, bytes, options);
}

Result<std::vector<std::uint8_t>> Brick::download(std::string_view file_name, const TransferProgress& progress) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  TARVIK_BRICK_CALL(state_, call);
  if (call.cancelled()) return detail::cancelled_error();
  FileOnBrick file(call.link(), file_name);
  if (!file.made()) return detail::bad_argument("file_name", "the driver takes no file of that name");
  const int32_t size = file.file().size;
  // A file that is not there fails its size query silently; the open says why.
  if (file_open(file.file(), kFileRead, 0) != 0) return file.failure();
  if (size < 0) return Error(Errc::bad_reply, "the brick did not tell the file's size");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  int32_t done = 0;
  Error failure;
  while (done < size && !failure) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_read(file.file(), bytes.data() + done, piece) != 0) failure = file.failure();
    else done += piece;
    if (progress) progress(static_cast<uint64_t>(done), bytes.size());
    if (!failure && done < size && call.cancelled()) failure = detail::cancelled_error();
  }
  const detail::StopHeldBack closing(*call.brick().stop);
  file_close(file.file());
  if (failure) return failure;
  return bytes;
}

Result<void> Brick::remove(std::string_view file_name) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  TARVIK_BRICK_CALL(state_, call);
  return remove_file(call.link(), file_name);
}

Result<std::vector<FileEntry>> Brick::files(std::string_view pattern) {
  std::string why;
  if (!file_name_ok(pattern, true, why)) return detail::bad_argument("pattern", why);
  TARVIK_BRICK_CALL(state_, call);
  return search(call.link(), pattern);
}

Result<std::vector<ModuleEntry>> Brick::modules(std::string_view pattern) {
  std::string why;
  if (!file_name_ok(pattern, true, why)) return detail::bad_argument("pattern", why);
  TARVIK_BRICK_CALL(state_, call);
  BrickConnection& link = call.link();
  std::vector<ModuleEntry> found;
  BrickModuleIterator it;
  const int32_t code = module_iter_create(link, std::string(pattern).c_str(), it);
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
  // A pattern that matches nothing is an empty list, not a failure.
  if (code != 0 && !is_status(code, wire::kModuleNotFound)) return error_of_code(code, &link);
  return found;
}

Result<std::vector<std::uint8_t>> Brick::read_io_map(std::string_view module_name, std::uint32_t offset,
                                                     std::uint32_t length) {
  std::string why;
  if (!file_name_ok(module_name, false, why)) return detail::bad_argument("module_name", why);
  if (!detail::in_range(length, 1, kLongestIoMapRead))
    return detail::out_of_range("length", 1, kLongestIoMapRead, "bytes", length);
  TARVIK_BRICK_CALL(state_, call);
  BrickConnection& link = call.link();
  BrickModule module;
  int32_t code = 0;
  module_create(link, std::string(module_name).c_str(), 0, 0, 0, code, module);
  if (code != 0) return error_of_code(code, &link);
  uint32_t map_size = 0;
  Result<std::vector<std::uint8_t>> read = std::vector<std::uint8_t>(length);
  if (module_io_map_size(module, map_size) == 0 && uint64_t{offset} + length > map_size) {
    read = Error(Errc::bad_argument, "its I/O map is " + std::to_string(map_size) + " bytes long");
  } else if (module_read_io_map(module, read.value().data(), offset, length) != 0) {
    const int32_t link_code = link.status.code;
    read = Error(Errc::bad_reply, "the I/O map read failed (" +
                                      error_of_code(link_code < 0 ? link_code : brickdrv::kTransferIncomplete, &link).message() + ")");
  }
  link_destroy_module(link, module);
  return read;
}

}  // namespace tarvik::inline v0
