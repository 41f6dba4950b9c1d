#include "tarvik/impl/file_transfer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fnmatch.h>

#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "link/brick_info.h"
#include "protocol/file_names.h"
#include "protocol/status_codes.h"
#include "tarvik/impl/access.h"
#include "tarvik/impl/outcome.h"

namespace tarvik {
inline namespace v0 {
namespace detail {

namespace {

// Pieces between progress reports and looks for a cancel: large enough that
// the driver keeps the link busy, small enough for a live bar.
constexpr int32_t kPiece = 4096;

bool is_status(int32_t code, uint8_t status) { return code == brickdrv::brick_status_code(status); }

// A step's end: done, failed (why, and the failure behind it), or stopped by
// a cancel.
struct Step {
  enum End { done, failed, interrupted } end = done;
  std::string why;
  Error cause{Errc::io_error, ""};
  bool ok() const { return end == done; }
};

Step failed(const Error& cause) { return {Step::failed, cause.message(), cause}; }
Step failed(std::string why) { return {Step::failed, std::move(why), Error(Errc::io_error, "")}; }
Step interrupted_step() { return {Step::interrupted, "interrupted", cancelled_error()}; }

// The brick file a step works on, its driver object given back however the
// step ends.
class OpenedFile {
 public:
  explicit OpenedFile(BrickConnection& link) : link_(link) {}
  ~OpenedFile() { file_destroy(link_, file_); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  bool create(std::string_view name, Error& why) {
    if (file_create(link_, std::string(name).c_str(), file_) == 0) return true;
    why = error_of_code(link_.status.code != 0 ? link_.status.code : brickdrv::kBadArgument, &link_);
    return false;
  }
  bool open(std::string_view name, uint32_t mode, int32_t size, Error& why) {
    if (!create(name, why)) return false;
    if (file_open(file_, mode, size) == 0) return true;
    why = reason();
    return false;
  }
  Error reason() const { return error_of_code(file_.last_code, &link_); }
  bool interrupted() const { return file_.last_code == brickdrv::kInterrupted; }
  BrickFile& file() { return file_; }

 private:
  BrickConnection& link_;
  BrickFile file_ = file_init();
};

uint32_t open_mode(FileKind kind) {
  switch (kind) {
    case FileKind::contiguous: return kFileLinearWrite;
    case FileKind::data: return kFileDataWrite;
    case FileKind::plain:
    case FileKind::automatic: break;
  }
  return kFileWrite;
}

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
  Error why;
  if (!opened.open(name, open_mode(kind), size, why)) return failed(why);
  int32_t done = 0;
  Error failure;
  bool interrupted = false;
  while (done < size && !failure && !interrupted) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_write(opened.file(), bytes.data() + done, piece) != 0) {
      interrupted = cancellable && opened.interrupted();
      if (!interrupted) failure = opened.reason();
    } else {
      done += piece;
    }
    report(progress, static_cast<uint64_t>(done), bytes.size());
    interrupted = interrupted || (!failure && done < size && cancellable && call.cancelled());
  }
  const StopHeldBack cleaning_up(call.brick());
  file_close(opened.file());
  if (!failure && !interrupted) return {};
  const bool removed = file_remove(opened.file()) == 0;
  const std::string after = removed ? "the partial file was deleted" : "the partial file could not be deleted";
  if (interrupted) return {Step::interrupted, "interrupted; " + after, cancelled_error()};
  return {Step::failed, "the transfer failed (" + failure.message() + "); " + after, failure};
}

// Reads the file name of size bytes, handing each piece to sink (which
// returns false with its reason to stop).
using PieceSink = std::function<bool(const uint8_t* bytes, std::size_t n, std::string& why)>;

Step read_whole(BrickCall& call, std::string_view name, int32_t size, const PieceSink& sink,
                const StepProgress& progress, bool cancellable) {
  OpenedFile opened(call.link());
  Error why;
  if (!opened.open(name, kFileRead, 0, why)) return failed(why);
  std::vector<uint8_t> buffer(kPiece);
  int32_t done = 0;
  Step step;
  while (done < size && step.ok()) {
    const int32_t piece = std::min(kPiece, size - done);
    std::string refused;
    if (file_read(opened.file(), buffer.data(), piece) != 0) {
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
  file_close(opened.file());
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
  return read_whole(call, name, static_cast<int32_t>(bytes.size()), compare, progress, true);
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
  OpenedFile opened(link);
  Error why;
  if (!opened.create(name, why)) return why;
  if (file_remove(opened.file()) != 0) return error_of_code(opened.file().last_code, &link);
  return {};
}

Result<void> upload_file(BrickCall& call, std::string_view name, std::span<const std::uint8_t> bytes,
                         const UploadOptions& options, const TransferNote& note) {
  BrickConnection& link = call.link();
  auto old = look_up(link, name);
  if (!old) return old.error();
  if (old.value() && !options.replace) return Error(Errc::already_exists, "a file of that name is on the brick");
  BrickDeviceInfo info;
  if (!brick_device_info(link, info)) return outcome(link).error();
  // The file replaced gives its flash back; the check comes before it goes,
  // so a refused upload leaves it on the brick.
  const uint64_t freed = old.value() ? old.value()->size : 0;
  if (bytes.size() > info.free_flash + freed)
    return Error(Errc::no_space, "not enough free flash on the brick (" + std::to_string(bytes.size()) +
                                     " bytes needed, " + std::to_string(info.free_flash + freed) + " free)");
  const FileKind kind = options.kind == FileKind::automatic ? file_kind_for(name) : options.kind;
  if (old.value()) return replace(call, name, kind, old.value()->size, info.free_flash, bytes, options.progress, note);
  const Step written = write_new(call, name, kind, bytes, options.progress, true);
  if (!written.ok()) return error_of(written);
  // A temporary of an earlier replacement that was stopped after it deleted
  // the old file: the file is whole under its name again.
  if (options.replace) {
    const std::string temporary = temporary_brick_name(std::string(name));
    auto left = look_up(link, temporary);
    if (left && left.value() && delete_file(link, temporary))
      note(LogLevel::info, "deleted " + temporary + ", left by an earlier upload that was stopped");
  }
  return {};
}

Result<std::vector<std::uint8_t>> download_file(BrickCall& call, std::string_view name,
                                                const TransferProgress& progress) {
  auto entry = look_up(call.link(), name);
  if (!entry) return entry.error();
  if (!entry.value()) return Error::refused(wire::kFileNotFound);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(entry.value()->size);
  const auto keep = [&bytes](const uint8_t* piece, std::size_t n, std::string&) {
    bytes.insert(bytes.end(), piece, piece + n);
    return true;
  };
  const Step read = read_whole(call, name, static_cast<int32_t>(entry.value()->size), keep, progress, true);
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
