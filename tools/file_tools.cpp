#include "tools/file_tools.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fnmatch.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "link/brick_info.h"
#include "protocol/local_file.h"
#include "protocol/visible_text.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"
#include "tools/brick_transfer.h"
#include "tools/transfer_progress.h"

namespace {

namespace fs = std::filesystem;

// No brick holds more; a bigger local file is refused before it is read.
constexpr std::size_t kLargestUpload = 16u << 20;

struct Upload {
  std::string path;
  std::string name;  // on the brick
  std::vector<uint8_t> bytes;
};

bool read_local(const ToolRun& run, Upload& upload, int& result) {
  std::string bytes, why;
  switch (localfile::read_bounded(upload.path, kLargestUpload, bytes, why)) {
    case localfile::ReadResult::ok: break;
    case localfile::ReadResult::absent: why = "no such file"; [[fallthrough]];
    case localfile::ReadResult::refused:
      if (why.starts_with("larger than")) why = "larger than any brick's flash";
      result = tool_fail(run, kToolFailed, upload.path, why);
      return false;
  }
  upload.bytes.assign(bytes.begin(), bytes.end());
  return true;
}

// The progress bar and the interruption flag, as a transfer's hooks.
TransferHooks hooks_for(TransferProgress& progress) {
  return {[&progress](uint64_t done, uint64_t total) {
            progress.total = total;
            progress_update(progress, done);
          },
          transfer_interrupted};
}

int upload_one(const ToolRun& run, BrickConnection& link, const Upload& upload, bool force) {
  bool present = false;
  BrickEntry old;
  std::string why;
  if (!look_up_brick_file(link, upload.name, present, old, why)) return tool_fail(run, kToolFailed, upload.name, why);
  if (present && !force)
    return tool_fail(run, kToolFailed, upload.name, "a file of that name is on the brick (use --force)");
  BrickDeviceInfo info;
  if (!brick_device_info(link, info)) return tool_fail(run, kToolFailed, upload.name, reason_text(link.status.code));
  // The file replaced gives its flash back; the check comes before it goes,
  // so a refused upload leaves it on the brick.
  const uint64_t freed = present ? static_cast<uint64_t>(std::max<int32_t>(old.size, 0)) : 0;
  if (upload.bytes.size() > info.free_flash + freed)
    return tool_fail(run, kToolFailed, upload.name,
                     "not enough free flash on the brick (" + std::to_string(upload.bytes.size()) + " bytes needed, " +
                         std::to_string(info.free_flash + freed) + " free)");
  TransferProgress progress = progress_start(upload.name, upload.bytes.size(), run.quiet);
  const TransferHooks hooks = hooks_for(progress);
  Replacement done;
  if (present) {
    done = replace_brick_file(link, upload.name, old.size, info.free_flash, upload.bytes, hooks);
  } else {
    done.end = write_brick_file(link, upload.name, upload.bytes, hooks, done.why);
    // A temporary of an earlier replacement that was stopped after it
    // deleted the old file: the file is whole under its name again.
    const std::string temporary = temporary_brick_name(upload.name);
    bool left_behind = false;
    BrickEntry entry;
    if (done.end == TransferEnd::kDone && force && look_up_brick_file(link, temporary, left_behind, entry, why) &&
        left_behind && delete_brick_file(link, temporary, why))
      done.notes.push_back("deleted " + temporary + ", left by an earlier upload that was stopped");
  }
  progress_finish(progress);
  if (!done.unsafe.empty()) tool_fail(run, kToolOk, upload.name, done.unsafe);
  for (const std::string& note : done.notes) tool_say(run, note);
  if (done.end != TransferEnd::kDone) return tool_fail(run, kToolFailed, upload.name, done.why);
  tool_say(run, "uploaded " + upload.name + " (" + std::to_string(upload.bytes.size()) + " bytes)");
  return kToolOk;
}

// ---- download ---------------------------------------------------------------

int download_one(const ToolRun& run, BrickConnection& link, const BrickEntry& entry, const std::string& dir,
                 bool force) {
  const std::string& name = entry.name;
  if (!local_name_safe(name))
    return tool_fail(run, kToolFailed, name, "the brick's name for it is not a plain file name; not written");
  const std::string target = dir + "/" + name;
  struct stat seen {};
  if (!force && ::lstat(target.c_str(), &seen) == 0)
    return tool_fail(run, kToolFailed, name, "a local file of that name exists (use --force)");
  localfile::WholeFile local;
  if (!local.open(target, 0666)) return tool_fail(run, kToolFailed, target, local.why());

  TransferProgress progress = progress_start(name, static_cast<uint64_t>(entry.size), run.quiet);
  const auto sink = [&local](const uint8_t* bytes, std::size_t n, std::string& why) {
    if (local.write(bytes, n)) return true;
    why = local.why();
    return false;
  };
  std::string why;
  const TransferEnd end = read_brick_file(link, name, entry.size, sink, hooks_for(progress), why);
  progress_finish(progress);
  if (end == TransferEnd::kInterrupted) return tool_fail(run, kToolFailed, name, "interrupted; nothing written");
  if (end != TransferEnd::kDone) return tool_fail(run, kToolFailed, name, "the transfer failed (" + why + "); nothing written");
  if (!local.commit(force)) {
    const bool appeared = !force && ::lstat(target.c_str(), &seen) == 0;
    return tool_fail(run, kToolFailed, name, appeared ? "a local file of that name exists (use --force)" : local.why());
  }
  tool_say(run, "downloaded " + name + " (" + std::to_string(entry.size) + " bytes)");
  return kToolOk;
}

// The files a name or a pattern stands for. The brick's own search takes
// '*' only for a whole part ("*.rxe"); a pattern such as "Log*.rdt" asks it
// for "*.rdt" and keeps what matches.
bool files_for(BrickConnection& link, const std::string& pattern, std::vector<BrickEntry>& found, std::string& why) {
  const std::string asked = brick_search_pattern(pattern);
  if (!find_brick_files(link, asked, found, why)) return false;
  if (asked != pattern)
    std::erase_if(found, [&](const BrickEntry& f) { return ::fnmatch(pattern.c_str(), f.name.c_str(), 0) != 0; });
  return true;
}

// Checks every name before the brick is asked anything.
bool names_usable(const ToolRun& run, const std::vector<std::string>& names, bool patterns, int& result) {
  for (const std::string& name : names) {
    std::string why;
    if (patterns ? brick_pattern_ok(name, why) : brick_file_name_ok(name, why)) continue;
    result = tool_fail(run, kToolUsage, name, why);
    return false;
  }
  return true;
}

}  // namespace

int tool_list(const ToolRun& run, const std::string& pattern) {
  int result = kToolOk;
  if (!names_usable(run, {pattern}, true, result)) return result;
  BrickConnection link;
  if ((result = open_chosen_brick(run, BrickUse::kReads, link)) != kToolOk) return result;
  std::vector<BrickEntry> found;
  std::string why;
  const bool searched = files_for(link, pattern, found, why);
  link_close(link);
  if (!searched) return tool_fail(run, kToolFailed, pattern, why);
  if (run.json) {
    nlohmann::json files = nlohmann::json::array();
    for (const BrickEntry& f : found) files.push_back({{"name", f.name}, {"size", f.size}});
    tool_print_json(files);
  } else {
    for (const BrickEntry& f : found) std::printf("%-19s %8d\n", wire::visible_text(f.name).c_str(), f.size);
  }
  return kToolOk;
}

int tool_upload(const ToolRun& run, const std::vector<std::string>& paths, const std::string& as, bool force) {
  if (!as.empty() && paths.size() > 1) return tool_fail(run, kToolUsage, "", "--as names a single file");
  std::vector<Upload> uploads;
  int result = kToolOk;
  for (const std::string& path : paths) {
    // "upload logs/" is about a folder, not about the name it would get.
    std::error_code error;
    if (fs::is_directory(path, error)) return tool_fail(run, kToolFailed, path, "is a directory");
    Upload upload{path, as.empty() ? fs::path(path).filename().string() : as, {}};
    if (!names_usable(run, {upload.name}, false, result)) return result;
    uploads.push_back(std::move(upload));
  }
  for (Upload& upload : uploads)
    if (!read_local(run, upload, result)) return result;
  InterruptGuard guard;
  BrickConnection link;
  if ((result = open_chosen_brick(run, BrickUse::kChanges, link)) != kToolOk) return result;
  for (const Upload& upload : uploads) {
    if (transfer_interrupted()) {
      result = std::max(result, tool_fail(run, kToolFailed, upload.name, "interrupted; not uploaded"));
      continue;
    }
    result = std::max(result, upload_one(run, link, upload, force));
  }
  link_close(link);
  return result;
}

int tool_download(const ToolRun& run, const std::vector<std::string>& names, const std::string& to, bool force) {
  const std::time_t started = std::time(nullptr);
  int result = kToolOk;
  if (!names_usable(run, names, true, result)) return result;
  const std::string dir = to.empty() ? "." : to;
  std::error_code error;
  if (!fs::is_directory(dir, error))
    return tool_fail(run, kToolFailed, dir, fs::exists(dir, error) ? "not a directory" : "no such directory");
  // What a killed download left here: our temporaries from before this run.
  localfile::remove_stale_temporaries(dir, started);
  InterruptGuard guard;
  BrickConnection link;
  if ((result = open_chosen_brick(run, BrickUse::kReads, link)) != kToolOk) return result;
  for (const std::string& name : names) {
    std::vector<BrickEntry> found;
    std::string why;
    if (transfer_interrupted()) {
      result = std::max(result, tool_fail(run, kToolFailed, name, "interrupted; not downloaded"));
    } else if (!files_for(link, name, found, why)) {
      result = std::max(result, tool_fail(run, kToolFailed, name, why));
    } else if (found.empty()) {
      result = std::max(result, tool_fail(run, kToolFailed, name,
                                          is_pattern(name) ? "no file on the brick matches" : "no such file on the brick"));
    }
    for (const BrickEntry& f : found) {
      if (transfer_interrupted()) break;
      result = std::max(result, download_one(run, link, f, dir, force));
    }
  }
  link_close(link);
  return result;
}

int tool_delete(const ToolRun& run, const std::vector<std::string>& names) {
  int result = kToolOk;
  if (!names_usable(run, names, false, result)) return result;
  BrickConnection link;
  if ((result = open_chosen_brick(run, BrickUse::kChanges, link)) != kToolOk) return result;
  for (const std::string& name : names) {
    std::string why;
    if (delete_brick_file(link, name, why)) tool_say(run, "deleted " + name);
    else result = std::max(result, tool_fail(run, kToolFailed, name, why));
  }
  link_close(link);
  return result;
}
