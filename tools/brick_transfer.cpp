#include "tools/brick_transfer.h"

#include <algorithm>
#include <cstdio>

#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "protocol/file_names.h"
#include "protocol/status_codes.h"
#include "tools/brick_names.h"
#include "tools/tool_run.h"

namespace {

// Pieces between progress updates and interruption checks: large enough
// that the driver keeps the link busy, small enough for a live bar.
constexpr int32_t kPiece = 4096;

bool stop_asked(const TransferHooks& hooks) { return hooks.interrupted && hooks.interrupted(); }

void report(const TransferHooks& hooks, uint64_t done, uint64_t total) {
  if (hooks.progress) hooks.progress(done, total);
}

uint32_t open_mode(UploadKind kind) {
  switch (kind) {
    case UploadKind::kLinear: return kFileLinearWrite;
    case UploadKind::kData: return kFileDataWrite;
    case UploadKind::kPlain: break;
  }
  return kFileWrite;
}

// A brick file that gives its driver object back however the caller leaves.
struct OpenedFile {
  BrickConnection& link;
  BrickFile file;
  explicit OpenedFile(BrickConnection& link) : link(link) {}
  ~OpenedFile() { file_destroy(link, file); }
  // The driver's file object for name, and (mode 0 to 4) the file opened so.
  bool create(const std::string& name, std::string& why) {
    if (file_create(link, name.c_str(), file) == 0) return true;
    why = reason_text(link.status.code != 0 ? link.status.code : brickdrv::kBadArgument);
    return false;
  }
  bool open(const std::string& name, uint32_t mode, int32_t size, std::string& why) {
    if (!create(name, why)) return false;
    if (file_open(file, mode, size) == 0) return true;
    why = reason_text(file.last_code);
    return false;
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
};

// Reads the whole of NAME and compares it with bytes: whether a temporary
// an earlier run left already holds what is being uploaded.
TransferEnd same_on_brick(BrickConnection& link, const std::string& name, const std::vector<uint8_t>& bytes,
                          const TransferHooks& hooks, std::string& why) {
  std::size_t at = 0;
  const auto compare = [&](const uint8_t* piece, std::size_t n, std::string& differs) {
    if (at + n > bytes.size() || !std::equal(piece, piece + n, bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
      differs = "the copy on the brick differs from the file sent";
      return false;
    }
    at += n;
    return true;
  };
  return read_brick_file(link, name, static_cast<int32_t>(bytes.size()), compare, hooks, why);
}

}  // namespace

bool find_brick_files(BrickConnection& link, const std::string& pattern, std::vector<BrickEntry>& found,
                      std::string& why) {
  BrickFileIterator it;
  if (iter_create_files(link, pattern.c_str(), it) != 0) {
    if (it.last_code == brickdrv::brick_status_code(wire::kFileNotFound)) return true;
    why = reason_text(it.last_code);
    return false;
  }
  do {
    found.push_back({iter_name(it).value_or(""), iter_size(it)});
  } while (iter_advance(it) == 0);
  iter_destroy_files(link, it);
  return true;
}

bool look_up_brick_file(BrickConnection& link, const std::string& name, bool& present, BrickEntry& entry,
                        std::string& why) {
  std::vector<BrickEntry> found;
  if (!find_brick_files(link, name, found, why)) return false;
  present = !found.empty();
  if (present) entry = found.front();
  return true;
}

bool delete_brick_file(BrickConnection& link, const std::string& name, std::string& why) {
  OpenedFile opened(link);
  if (!opened.create(name, why)) return false;
  if (file_remove(opened.file) == 0) return true;
  why = reason_text(opened.file.last_code);
  return false;
}

TransferEnd write_brick_file(BrickConnection& link, const std::string& name, const std::vector<uint8_t>& bytes,
                             const TransferHooks& hooks, std::string& why) {
  OpenedFile opened(link);
  BrickFile& file = opened.file;
  const auto size = static_cast<int32_t>(bytes.size());
  if (!opened.open(name, open_mode(upload_kind(name)), size, why)) return TransferEnd::kFailed;
  int32_t done = 0;
  std::string failure;
  bool interrupted = false;
  while (done < size && failure.empty() && !interrupted) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_write(file, bytes.data() + done, piece) != 0) failure = reason_text(file.last_code);
    else done += piece;
    interrupted = failure.empty() && done < size && stop_asked(hooks);
    report(hooks, static_cast<uint64_t>(done), bytes.size());
  }
  file_close(file);
  if (failure.empty() && !interrupted) return TransferEnd::kDone;
  const bool removed = file_remove(file) == 0;
  why = (interrupted ? std::string("interrupted") : "the transfer failed (" + failure + ")") + "; " +
        (removed ? "the partial file was deleted" : "the partial file could not be deleted");
  return interrupted ? TransferEnd::kInterrupted : TransferEnd::kFailed;
}

TransferEnd read_brick_file(BrickConnection& link, const std::string& name, int32_t size, const PieceSink& sink,
                            const TransferHooks& hooks, std::string& why) {
  OpenedFile opened(link);
  BrickFile& file = opened.file;
  if (!opened.open(name, kFileRead, 0, why)) return TransferEnd::kFailed;
  std::vector<uint8_t> buffer(kPiece);
  int32_t done = 0;
  TransferEnd end = TransferEnd::kDone;
  while (done < size && end == TransferEnd::kDone) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_read(file, buffer.data(), piece) != 0) {
      why = reason_text(file.last_code);
      end = TransferEnd::kFailed;
    } else if (!sink(buffer.data(), static_cast<std::size_t>(piece), why)) {
      end = TransferEnd::kFailed;
    } else {
      done += piece;
      if (done < size && stop_asked(hooks)) {
        why = "interrupted";
        end = TransferEnd::kInterrupted;
      }
    }
    report(hooks, static_cast<uint64_t>(done), static_cast<uint64_t>(size));
  }
  file_close(file);
  return end;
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

// The order, so that a whole copy of the file is on the brick at every
// moment, whatever stops the run (a signal we see or SIGKILL, a lost link):
//   1. the new bytes go to the temporary T (a T an earlier run left behind
//      is reused when it reads back as exactly these bytes, else deleted:
//      the old file is still whole then);
//   2. T is checked: every piece confirmed and the brick's size of it the
//      new size; from here it is a whole new copy;
//   3. the old file is deleted (T is the whole copy);
//   4. the new bytes are written under NAME, the same bytes T was checked
//      to hold; an interruption no longer stops this step;
//   5. T is deleted (NAME is the whole copy).
// T and NAME are both on the brick during step 4, so this needs room for
// the new file twice beside what the old one frees. Without that room the
// old order is the only one left (delete, then write), and the caller is
// told through `unsafe` before anything is deleted.
Replacement replace_brick_file(BrickConnection& link, const std::string& name, int32_t old_size, uint64_t free_flash,
                               const std::vector<uint8_t>& bytes, const TransferHooks& hooks) {
  Replacement r;
  const auto failed = [&](TransferEnd end, std::string why) {
    r.end = end;
    r.why = std::move(why);
    return r;
  };
  const std::string temporary = temporary_brick_name(name);
  bool left_behind = false;
  BrickEntry earlier;
  std::string why;
  if (!look_up_brick_file(link, temporary, left_behind, earlier, why)) return failed(TransferEnd::kFailed, why);
  const uint64_t size = bytes.size();
  bool checked = false;
  if (left_behind) {
    const TransferHooks quiet{nullptr, hooks.interrupted};
    std::string differs;
    checked = earlier.size == static_cast<int32_t>(size) &&
              same_on_brick(link, temporary, bytes, quiet, differs) == TransferEnd::kDone;
    if (!checked) {
      if (!delete_brick_file(link, temporary, why))
        return failed(TransferEnd::kFailed, "cannot delete " + temporary + " that an earlier upload left: " + why);
      free_flash += static_cast<uint64_t>(std::max<int32_t>(earlier.size, 0));
      r.notes.push_back("deleted " + temporary + ", left by an earlier upload that was stopped");
    }
  }
  const uint64_t freed = static_cast<uint64_t>(std::max<int32_t>(old_size, 0));
  const bool room = checked || (size <= free_flash && 2 * size <= free_flash + freed);
  if (!room) {
    r.unsafe = "not enough free flash to keep the old file while the new one is written (" + std::to_string(size) +
               " bytes needed beside it, " + std::to_string(free_flash) + " free); replacing it in place";
    if (!delete_brick_file(link, name, why)) return failed(TransferEnd::kFailed, "cannot delete the file on the brick: " + why);
    const TransferEnd end = write_brick_file(link, name, bytes, hooks, why);
    return end == TransferEnd::kDone ? r : failed(end, why);
  }
  const auto step_progress = [&](uint64_t step) {
    return [&hooks, step, size](uint64_t done, uint64_t) { report(hooks, step * size + done, 2 * size); };
  };
  if (!checked) {
    TransferEnd end = write_brick_file(link, temporary, bytes, {step_progress(0), hooks.interrupted}, why);
    if (end != TransferEnd::kDone) return failed(end, why + "; the old file is kept");
    // Every piece was confirmed; the brick's own count of what it holds
    // makes the copy whole. (Reading it back would cost a round trip per
    // 59 bytes: seconds for a program over Bluetooth.)
    bool there = false;
    BrickEntry written;
    if (!look_up_brick_file(link, temporary, there, written, why)) {
      end = TransferEnd::kFailed;
    } else if (!there || written.size != static_cast<int32_t>(size)) {
      end = TransferEnd::kFailed;
      why = "the copy on the brick holds " + std::to_string(there ? written.size : 0) + " bytes, not " +
            std::to_string(size);
    } else if (stop_asked(hooks)) {
      end = TransferEnd::kInterrupted;
      why = "interrupted";
    }
    if (end != TransferEnd::kDone) {
      std::string also;
      const bool removed = delete_brick_file(link, temporary, also);
      return failed(end, why + "; the old file is kept" + (removed ? "" : ", " + temporary + " could not be deleted"));
    }
  }
  if (!delete_brick_file(link, name, why)) {
    std::string also;
    delete_brick_file(link, temporary, also);
    return failed(TransferEnd::kFailed, "cannot delete the file on the brick: " + why);
  }
  const TransferEnd end = write_brick_file(link, name, bytes, {step_progress(1), nullptr}, why);
  if (end != TransferEnd::kDone)
    return failed(end, why + "; the new file is on the brick as " + temporary);
  if (!delete_brick_file(link, temporary, why))
    r.notes.push_back("cannot delete the temporary " + temporary + ": " + why);
  return r;
}
