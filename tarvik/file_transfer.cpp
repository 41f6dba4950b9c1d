#include "tarvik/impl/file_transfer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fnmatch.h>

#include "driver/driver_device.h"
#include "driver/driver_file.h"
#include "files/brick_file_iterator.h"
#include "link/brick_info.h"
#include "protocol/file_names.h"
#include "protocol/status_codes.h"
#include "protocol/system_layouts.h"
#include "tarvik/impl/access.h"
#include "tarvik/impl/outcome.h"

namespace tarvik {
inline namespace v0 {
namespace detail {

namespace {

// Bytes between progress reports and looks for a cancel: large enough that
// the driver keeps the link busy, small enough for a live bar. A write's
// piece is whole runs of the driver's write telegrams (one reply each run),
// a read's whole read telegrams, so cutting a file into pieces adds no
// round trip to what one call for the whole file would cost.
constexpr int32_t kWritePiece = 2 * brickdrv::DriverFile::kPiecesPerReply * wire::kMaxWriteChunk;
constexpr int32_t kReadPiece = 70 * wire::kMaxReadChunk;

bool is_status(int32_t code, uint8_t status) { return code == brickdrv::brick_status_code(status); }

// A step's end: done, failed (why, and the failure behind it), or stopped by
// a cancel. refused is the driver's code when the file's open was refused.
struct Step {
  enum End { done, failed, interrupted } end = done;
  std::string why;
  Error cause{Errc::io_error, ""};
  int32_t refused = 0;
  bool ok() const { return end == done; }
};

Step failed(const Error& cause) { return {Step::failed, cause.message(), cause}; }
Step failed(std::string why) { return {Step::failed, std::move(why), Error(Errc::io_error, "")}; }
Step interrupted_step() { return {Step::interrupted, "interrupted", cancelled_error()}; }

// The brick file a step works on, straight on the driver's file object: it
// sends nothing until opened (the handles of files/ look the file's sizes up
// when made, two round trips a transfer has no use for), and its handle on
// the brick is closed however the step ends.
class OpenedFile {
 public:
  explicit OpenedFile(BrickConnection& link) : link_(link) {}
  ~OpenedFile() {
    if (file_) brickdrv::DriverDevice::destroy_file(file_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  bool create(std::string_view name) {
    if (!link_.device) return fail(brickdrv::kNoDevice);
    DriverStatus status;
    file_ = link_.device->create_file(std::string(name).c_str(), status);
    return file_ || fail(status.code != 0 ? status.code : brickdrv::kBadArgument);
  }
  bool open_write(std::string_view name, FileKind kind, uint32_t size) {
    if (!create(name)) return false;
    DriverStatus status;
    switch (kind) {
      case FileKind::contiguous: file_->open_for_linear_write(size, status); break;
      case FileKind::data: file_->open_for_data_write(size, status); break;
      case FileKind::plain:
      case FileKind::automatic: file_->open_for_write(size, status); break;
    }
    return noted(status);
  }
  // The brick answers the size with the handle.
  bool open_read(std::string_view name, uint32_t& size) {
    if (!create(name)) return false;
    DriverStatus status;
    file_->open_for_read(status);
    if (!noted(status)) return false;
    size = file_->get_size(status);
    return true;
  }
  bool write(const uint8_t* bytes, int32_t count) {
    DriverStatus status;
    file_->write(bytes, count, status);
    return noted(status);
  }
  bool read(uint8_t* buffer, int32_t count) {
    DriverStatus status;
    file_->read(buffer, count, status);
    return noted(status);
  }
  void close() {
    DriverStatus ignored;
    if (file_) file_->close(ignored);
  }
  bool remove() {
    DriverStatus status;
    file_->remove(status);
    return noted(status);
  }
  int32_t code() const { return code_; }
  Error reason() const { return error_of_code(code_, &link_); }
  bool interrupted() const { return code_ == brickdrv::kInterrupted; }

 private:
  bool fail(int32_t code) {
    code_ = code;
    return false;
  }
  bool noted(const DriverStatus& status) {
    code_ = status.code;
    return status_ok(status);
  }

  BrickConnection& link_;
  brickdrv::DriverFile* file_ = nullptr;
  int32_t code_ = 0;
};

// The progress of one step of a transfer, as a part of the whole.
using StepProgress = std::function<void(uint64_t done, uint64_t total)>;

void report(const StepProgress& progress, uint64_t done, uint64_t total) {
  if (progress) progress(done, total);
}

// Writes bytes as the new file name (absent on the brick). A failure or a
// cancel deletes what it wrote; why says what happened to it.
Step write_new(BrickCall& call, std::string_view name, FileKind kind, std::span<const std::uint8_t> bytes,
               const StepProgress& progress, bool cancellable) {
  OpenedFile opened(call.link());
  const auto size = static_cast<int32_t>(bytes.size());
  if (!opened.open_write(name, kind, static_cast<uint32_t>(size))) {
    Step step = failed(opened.reason());
    step.refused = opened.code();
    return step;
  }
  int32_t done = 0;
  Error failure;
  bool interrupted = false;
  while (done < size && !failure && !interrupted) {
    const int32_t piece = std::min(kWritePiece, size - done);
    if (!opened.write(bytes.data() + done, piece)) {
      interrupted = cancellable && opened.interrupted();
      if (!interrupted) failure = opened.reason();
    } else {
      done += piece;
    }
    report(progress, static_cast<uint64_t>(done), bytes.size());
    interrupted = interrupted || (!failure && done < size && cancellable && call.cancelled());
  }
  const StopHeldBack cleaning_up(call.brick());
  opened.close();
  if (!failure && !interrupted) return {};
  const bool removed = opened.remove();
  const std::string after = removed ? "the partial file was deleted" : "the partial file could not be deleted";
  if (interrupted) return {Step::interrupted, "interrupted; " + after, cancelled_error()};
  return {Step::failed, "the transfer failed (" + failure.message() + "); " + after, failure};
}

// Reads the file name whole, handing its size (as the brick answers the
// open) to start and each piece to sink; either returns false with its
// reason to stop.
using SizeCheck = std::function<bool(uint32_t size, std::string& why)>;
using PieceSink = std::function<bool(const uint8_t* bytes, std::size_t n, std::string& why)>;

Step read_whole(BrickCall& call, std::string_view name, const SizeCheck& start, const PieceSink& sink,
                const StepProgress& progress, bool cancellable) {
  OpenedFile opened(call.link());
  uint32_t answered = 0;
  if (!opened.open_read(name, answered)) {
    Step step = failed(opened.reason());
    step.refused = opened.code();
    return step;
  }
  const auto size = static_cast<int32_t>(std::min<uint32_t>(answered, INT32_MAX));
  std::vector<uint8_t> buffer(kReadPiece);
  int32_t done = 0;
  Step step;
  if (std::string refused; !start(answered, refused)) step = failed(refused);
  while (done < size && step.ok()) {
    const int32_t piece = std::min(kReadPiece, size - done);
    std::string refused;
    if (!opened.read(buffer.data(), piece)) {
      step = cancellable && opened.interrupted() ? interrupted_step() : failed(opened.reason());
    } else if (!sink(buffer.data(), static_cast<std::size_t>(piece), refused)) {
      step = failed(refused);
    } else {
      done += piece;
      if (done < size && cancellable && call.cancelled()) step = interrupted_step();
    }
    report(progress, static_cast<uint64_t>(done), static_cast<uint64_t>(size));
  }
  const StopHeldBack closing(call.brick());
  opened.close();
  return step;
}

// Reads name whole and compares it with bytes: whether a temporary an
// earlier run left already holds what is being uploaded.
Step same_on_brick(BrickCall& call, std::string_view name, std::span<const std::uint8_t> bytes,
                   const StepProgress& progress) {
  std::size_t at = 0;
  const auto compare = [&](const uint8_t* piece, std::size_t n, std::string& differs) {
    if (at + n > bytes.size() || !std::equal(piece, piece + n, bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      differs = "the copy on the brick differs from the file sent";
      return false;
    }
    at += n;
    return true;
  };
  const auto same_size = [&bytes](uint32_t size, std::string& differs) {
    if (size == bytes.size()) return true;
    differs = "the copy on the brick differs from the file sent";
    return false;
  };
  return read_whole(call, name, same_size, compare, progress, true);
}

Result<std::optional<FileEntry>> look_up(BrickConnection& link, std::string_view name) {
  auto found = find_files(link, name);
  if (!found) return found.error();
  if (found.value().empty()) return std::optional<FileEntry>();
  return std::optional<FileEntry>(found.value().front());
}

std::string why_not_deleted(BrickConnection& link, std::string_view name) {
  auto deleted = delete_file(link, name);
  return deleted ? std::string() : deleted.error().message();
}

Error error_of(const Step& step) { return Access::reworded(step.cause, step.why); }

// Puts bytes on the brick as name, replacing the file of that name there
// (old_size bytes; free_flash as the brick reported before), in an order
// that keeps a whole copy of the file on the brick at every moment,
// whatever stops the run (a cancel, a signal, SIGKILL, a lost link):
//   1. the new bytes go to the temporary T (a T an earlier run left behind
//      is reused when it reads back as exactly these bytes, else deleted:
//      the old file is still whole then);
//   2. T is checked: every piece confirmed and the brick's size of it the
//      new size; from here it is a whole new copy;
//   3. the old file is deleted (T is the whole copy);
//   4. the new bytes are written under name, the same bytes T was checked
//      to hold; a cancel no longer stops this step;
//   5. T is deleted (name is the whole copy).
// T and name are both on the brick during step 4, so this needs room for
// the new file twice beside what the old one frees. Without that room the
// old order is the only one left (delete, then write), and the caller is
// told (a warning) before anything is deleted.
Result<void> replace(BrickCall& call, std::string_view name, FileKind kind, uint32_t old_size, uint64_t free_flash,
                     std::span<const std::uint8_t> bytes, const TransferProgress& progress, const TransferNote& note) {
  BrickConnection& link = call.link();
  const std::string temporary = temporary_brick_name(std::string(name));
  auto earlier = look_up(link, temporary);
  if (!earlier) return earlier.error();
  const uint64_t size = bytes.size();
  bool checked = false;
  if (earlier.value()) {
    checked = earlier.value()->size == size && same_on_brick(call, temporary, bytes, {}).ok();
    if (!checked) {
      if (auto why = why_not_deleted(link, temporary); !why.empty())
        return Error(Errc::io_error, "cannot delete " + temporary + " that an earlier upload left: " + why);
      free_flash += earlier.value()->size;
      note(LogLevel::info, "deleted " + temporary + ", left by an earlier upload that was stopped");
    }
  }
  const bool room = checked || (size <= free_flash && 2 * size <= free_flash + old_size);
  if (!room) {
    note(LogLevel::warning, "not enough free flash to keep the old file while the new one is written (" +
                                std::to_string(size) + " bytes needed beside it, " + std::to_string(free_flash) +
                                " free); replacing it in place");
    if (auto why = why_not_deleted(link, name); !why.empty())
      return Error(Errc::io_error, "cannot delete the file on the brick: " + why);
    const Step written = write_new(call, name, kind, bytes, progress, true);
    return written.ok() ? Result<void>() : error_of(written);
  }
  const auto step_progress = [&progress, size](uint64_t step) -> StepProgress {
    return [&progress, step, size](uint64_t done, uint64_t) {
      if (progress) progress(step * size + done, 2 * size);
    };
  };
  if (!checked) {
    Step step = write_new(call, temporary, kind, bytes, step_progress(0), true);
    if (!step.ok()) {
      step.why += "; the old file is kept";
      return error_of(step);
    }
    // Every piece was confirmed; the brick's own count of what it holds
    // makes the copy whole. (Reading it back would cost a round trip per
    // 59 bytes: seconds for a program over Bluetooth.)
    auto written = look_up(link, temporary);
    if (!written) {
      step = failed(written.error());
    } else if (!written.value() || written.value()->size != size) {
      step = failed("the copy on the brick holds " + std::to_string(written.value() ? written.value()->size : 0) +
                    " bytes, not " + std::to_string(size));
    } else if (call.cancelled()) {
      step = interrupted_step();
    }
    if (!step.ok()) {
      const StopHeldBack cleaning_up(call.brick());
      const bool removed = why_not_deleted(link, temporary).empty();
      step.why += "; the old file is kept" + (removed ? "" : ", " + temporary + " could not be deleted");
      return error_of(step);
    }
  }
  // From here the run goes to its end: a cancel waits for it.
  const StopHeldBack finishing(call.brick());
  if (auto why = why_not_deleted(link, name); !why.empty()) {
    why_not_deleted(link, temporary);
    return Error(Errc::io_error, "cannot delete the file on the brick: " + why);
  }
  Step last = write_new(call, name, kind, bytes, step_progress(1), false);
  if (!last.ok()) {
    last.why += "; the new file is on the brick as " + temporary;
    return error_of(last);
  }
  if (auto why = why_not_deleted(link, temporary); !why.empty())
    note(LogLevel::info, "cannot delete the temporary " + temporary + ": " + why);
  return {};
}

// The brick's own search takes '*' only for a whole part.
std::string brick_search_pattern(std::string_view pattern) {
  const std::size_t point = pattern.rfind('.');
  if (point == std::string_view::npos) return std::string(pattern);
  std::string base(pattern.substr(0, point));
  std::string extension(pattern.substr(point + 1));
  if (base.find('*') != std::string::npos) base = "*";
  if (extension.find('*') != std::string::npos) extension = "*";
  return base + "." + extension;
}

}  // namespace

Result<std::vector<FileEntry>> find_files(BrickConnection& link, std::string_view pattern) {
  const std::string asked = brick_search_pattern(pattern);
  std::vector<FileEntry> found;
  BrickFileIterator it;
  if (iter_create_files(link, asked.c_str(), it) != 0) {
    if (is_status(it.last_code, wire::kFileNotFound)) return found;
    return error_of_code(it.last_code, &link);
  }
  do {
    found.push_back({iter_name(it).value_or(""), static_cast<std::uint32_t>(std::max<int32_t>(iter_size(it), 0))});
  } while (iter_advance(it) == 0);
  iter_destroy_files(link, it);
  if (asked != pattern) {
    const std::string wanted(pattern);
    std::erase_if(found, [&](const FileEntry& f) { return ::fnmatch(wanted.c_str(), f.name.c_str(), 0) != 0; });
  }
  return found;
}

Result<void> delete_file(BrickConnection& link, std::string_view name) {
  OpenedFile file(link);
  if (!file.create(name) || !file.remove()) return file.reason();
  return {};
}

namespace {

// An open refused for want of room: the brick's free flash says how much
// was missing (asked only then, since a brick that takes the open has room).
Error no_room(BrickConnection& link, std::size_t needed, const Error& refusal) {
  BrickDeviceInfo info;
  if (!brick_device_info(link, info)) return outcome(link).error();
  if (needed <= info.free_flash) return refusal;  // room, but not in one piece
  return Error(Errc::no_space, "not enough free flash on the brick (" + std::to_string(needed) + " bytes needed, " +
                                   std::to_string(info.free_flash) + " free)");
}

// A new file: its open tells whether the name is taken or the flash too
// full, so nothing is asked before it.
Result<void> upload_new(BrickCall& call, std::string_view name, FileKind kind, std::span<const std::uint8_t> bytes,
                        const TransferProgress& progress) {
  const Step written = write_new(call, name, kind, bytes, progress, true);
  if (written.ok()) return {};
  if (is_status(written.refused, wire::kFileExists))
    return Error(Errc::already_exists, "a file of that name is on the brick");
  if (is_status(written.refused, wire::kNoSpace) || is_status(written.refused, wire::kNoLinearSpace))
    return no_room(call.link(), bytes.size(), error_of(written));
  return error_of(written);
}

}  // namespace

Result<void> upload_file(BrickCall& call, std::string_view name, std::span<const std::uint8_t> bytes,
                         const UploadOptions& options, const TransferNote& note) {
  BrickConnection& link = call.link();
  const FileKind kind = options.kind == FileKind::automatic ? file_kind_for(name) : options.kind;
  if (!options.replace) return upload_new(call, name, kind, bytes, options.progress);
  auto old = look_up(link, name);
  if (!old) return old.error();
  if (!old.value()) {
    if (auto written = upload_new(call, name, kind, bytes, options.progress); !written) return written;
    // A temporary of an earlier replacement that was stopped after it
    // deleted the old file: the file is whole under its name again.
    const std::string temporary = temporary_brick_name(std::string(name));
    auto left = look_up(link, temporary);
    if (left && left.value() && delete_file(link, temporary))
      note(LogLevel::info, "deleted " + temporary + ", left by an earlier upload that was stopped");
    return {};
  }
  BrickDeviceInfo info;
  if (!brick_device_info(link, info)) return outcome(link).error();
  // The file replaced gives its flash back; the check comes before it goes,
  // so a refused upload leaves it on the brick.
  const uint64_t freed = old.value()->size;
  if (bytes.size() > info.free_flash + freed)
    return Error(Errc::no_space, "not enough free flash on the brick (" + std::to_string(bytes.size()) +
                                     " bytes needed, " + std::to_string(info.free_flash + freed) + " free)");
  return replace(call, name, kind, old.value()->size, info.free_flash, bytes, options.progress, note);
}

Result<std::vector<std::uint8_t>> download_file(BrickCall& call, std::string_view name,
                                                const TransferProgress& progress) {
  // The open answers the size: no look-up before it.
  std::vector<std::uint8_t> bytes;
  const auto reserve = [&bytes](uint32_t size, std::string&) {
    bytes.reserve(size);
    return true;
  };
  const auto keep = [&bytes](const uint8_t* piece, std::size_t n, std::string&) {
    bytes.insert(bytes.end(), piece, piece + n);
    return true;
  };
  const Step read = read_whole(call, name, reserve, keep, progress, true);
  if (is_status(read.refused, wire::kFileNotFound)) return Error::refused(wire::kFileNotFound);
  if (!read.ok()) return error_of(read);
  return bytes;
}

std::string temporary_brick_name(const std::string& name) {
  const std::size_t point = name.rfind('.');
  const std::string base = name.substr(0, point);
  const std::string extension = point == std::string::npos ? "" : name.substr(point);
  if (base.size() < file_names::kMaxBase) return "~" + base + extension;
  uint32_t hash = 2166136261u;  // FNV-1a: names differing past the ninth character stay apart
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char tail[8];
  std::snprintf(tail, sizeof tail, "%05X", hash & 0xFFFFFu);
  return "~" + base.substr(0, file_names::kMaxBase - 6) + tail + extension;
}

}  // namespace detail
}  // namespace v0
}  // namespace tarvik
