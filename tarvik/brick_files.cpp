// The files and modules of a brick: the checks of the arguments, then the
// transfers of impl/file_transfer.h; listings, removal and module I/O maps.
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
#include "tarvik/impl/file_transfer.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

using detail::error_of_code;

namespace {

constexpr uint32_t kLongestIoMapRead = 65535;

// Driver calls return codes, not the brick's status byte, so the byte is put into that form before
// the two are compared.
bool is_status(int32_t code, uint8_t status) { return code == brickdrv::brick_status_code(status); }

}  // namespace

// The arguments are checked before the brick is called, so a bad name or size costs no telegram.
// An empty file passes these checks.
Result<void> Brick::upload(std::string_view file_name, std::span<const std::uint8_t> bytes,
                           const UploadOptions& options) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return detail::bad_argument("bytes", "more than a file holds");
  TARVIK_BRICK_CALL(state_, call);
  if (call.cancelled()) return detail::cancelled_error();
  // A shared owner for the length of the upload. The note below holds only references to it and to
  // options, so it must not be kept past this call.
  const std::shared_ptr<detail::ContextState> context = state_->context;
  const detail::TransferNote note = [&options, &context](LogLevel level, const std::string& text) {
    if (options.notes) options.notes(level, text);
    else context->log(level, text);
  };
  return detail::upload_file(call, file_name, bytes, options, note);
}

Result<std::vector<std::uint8_t>> Brick::download(std::string_view file_name, const TransferProgress& progress) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  TARVIK_BRICK_CALL(state_, call);
  if (call.cancelled()) return detail::cancelled_error();
  return detail::download_file(call, file_name, progress);
}

Result<void> Brick::remove(std::string_view file_name) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  TARVIK_BRICK_CALL(state_, call);
  return detail::delete_file(call.link(), file_name);
}

Result<std::vector<FileEntry>> Brick::files(std::string_view pattern) {
  std::string why;
  // The flag is true for a pattern; upload(), download() and remove() pass false for a plain name.
  if (!file_name_ok(pattern, true, why)) return detail::bad_argument("pattern", why);
  TARVIK_BRICK_CALL(state_, call);
  return detail::find_files(call.link(), pattern);
}

Result<std::vector<ModuleEntry>> Brick::modules(std::string_view pattern) {
  std::string why;
  if (!file_name_ok(pattern, true, why)) return detail::bad_argument("pattern", why);
  TARVIK_BRICK_CALL(state_, call);
  BrickConnection& link = call.link();
  std::vector<ModuleEntry> found;
  BrickModuleIterator it;
  // code keeps the outcome of the create for the check after the clean-up; the codes inside the
  // loop only end the walk.
  const int32_t code = module_iter_create(link, std::string(pattern).c_str(), it);
  if (code == 0) {
    // A successful create already stands on the first match, hence the do-while: each turn reads a
    // module, releases it, then advances.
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
  // Starts as a buffer of the asked length, which the read fills in place, and is replaced by an
  // Error on failure. Neither failure returns early, so the module is released on every way out
  // from here.
  Result<std::vector<std::uint8_t>> read = std::vector<std::uint8_t>(length);
  // Summed in 64 bits: an offset of 4294967295 plus 2 would wrap to 1 in 32 bits and pass. With a
  // map of 100 bytes, offset 90 allows 10 bytes but not 11. If the size cannot be had, the test is
  // skipped and the read is tried.
  if (module_io_map_size(module, map_size) == 0 && uint64_t{offset} + length > map_size) {
    read = Error(Errc::bad_argument, "its I/O map is " + std::to_string(map_size) + " bytes long");
  } else if (module_read_io_map(module, read.value().data(), offset, length) != 0) {
    // A link code that is not negative gives no reason for the failure, so kTransferIncomplete
    // supplies the text instead.
    const int32_t link_code = link.status.code;
    read = Error(Errc::bad_reply, "the I/O map read failed (" +
                                      error_of_code(link_code < 0 ? link_code : brickdrv::kTransferIncomplete, &link).message() + ")");
  }
  link_destroy_module(link, module);
  return read;
}

}  // namespace tarvik::inline v0
