/*
 * Runs the list, upload, download and delete subcommands over a brick opened once per call.
 * Arguments are checked before the brick is opened, so a usage error never reaches it. Upload and
 * download then hand the files one by one to upload_one and download_one, and a file that fails
 * does not stop the ones after it. Exit codes are merged with std::max, which relies on kToolOk
 * being the lowest. An interruption cancels the running transfer from its progress callback and
 * keeps the next from starting.
 */
#include "tools/file_tools.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "protocol/local_file.h"
#include "protocol/visible_text.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"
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

// Fills upload.bytes from upload.path. On failure the user has been told and result holds the exit
// code, so the caller just returns it. An absent file gets its reason here and falls through to
// share the report with a refused one.
bool read_local(const ToolRun& run, Upload& upload, int& result) {
  std::string bytes, why;
  switch (localfile::read_bounded(upload.path, kLargestUpload, bytes, why)) {
    case localfile::ReadResult::ok: break;
    case localfile::ReadResult::absent: why = "no such file"; [[fallthrough]];
    case localfile::ReadResult::refused:
      // The match is on the opening words of read_bounded's reason; if they change there, this
      // text no longer appears.
      if (why.starts_with("larger than")) why = "larger than any brick's flash";
      result = tool_fail(run, kToolFailed, upload.path, why);
      return false;
  }
  upload.bytes.assign(bytes.begin(), bytes.end());
  return true;
}

// The progress bar, and the interruption flag handed on as a cancel: the
// library looks for it between pieces and cleans up.
tarvik::TransferProgress progress_of(TransferProgress& progress, tarvik::Brick& brick) {
  // The callback keeps references, so progress and brick must outlive it. The total is set anew on
  // each call because a download by plain name starts with size 0.
  return [&progress, &brick](uint64_t done, uint64_t total) {
    progress.total = total;
    progress_update(progress, done);
    if (transfer_interrupted()) brick.cancel();
  };
}

// Uploads one file and reports how it went. Notes are collected during the transfer and printed
// after progress_finish, so they do not break into the progress bar.
int upload_one(const ToolRun& run, tarvik::Brick& brick, const Upload& upload, bool force) {
  TransferProgress progress = progress_start(upload.name, upload.bytes.size(), run.quiet);
  tarvik::UploadOptions options;
  options.replace = force;
  options.progress = progress_of(progress, brick);
  std::vector<std::pair<tarvik::LogLevel, std::string>> notes;
  // The level is kept with each note because warnings are printed through tool_fail with kToolOk
  // and its return value is dropped: a warning alone leaves the exit code as it is.
  options.notes = [&notes](tarvik::LogLevel level, const std::string& note) { notes.emplace_back(level, note); };
  const tarvik::Result<void> done = brick.upload(upload.name, upload.bytes, options);
  progress_finish(progress);
  // A warning (the old file could not be kept meanwhile) first, on standard
  // error; then what was cleaned up, as confirmations.
  for (const auto& [level, note] : notes)
    if (level == tarvik::LogLevel::warning) tool_fail(run, kToolOk, upload.name, note);
  for (const auto& [level, note] : notes)
    if (level != tarvik::LogLevel::warning) tool_say(run, note);
  if (done.code() == tarvik::Errc::already_exists)
    return tool_fail(run, kToolFailed, upload.name, done.error().message() + " (use --force)");
  if (!done) return tool_fail(run, kToolFailed, upload.name, done.error().message());
  tool_say(run, "uploaded " + upload.name + " (" + std::to_string(upload.bytes.size()) + " bytes)");
  return kToolOk;
}

// ---- download ---------------------------------------------------------------

int download_one(const ToolRun& run, tarvik::Brick& brick, const tarvik::FileEntry& entry, const std::string& dir,
                 bool force) {
  const std::string& name = entry.name;
  if (!local_name_safe(name))
    return tool_fail(run, kToolFailed, name, "the brick's name for it is not a plain file name; not written");
  // Joined only after the check above, as the name can come from the brick's listing: one holding
  // a slash could otherwise lead out of dir.
  const std::string target = dir + "/" + name;
  struct stat seen {};
  // lstat does not follow links, so a symbolic link counts as an existing file even when its
  // target is gone. Looking before the transfer spares moving the bytes for nothing.
  if (!force && ::lstat(target.c_str(), &seen) == 0)
    return tool_fail(run, kToolFailed, name, "a local file of that name exists (use --force)");
  localfile::WholeFile local;
  // Opened before the brick is read, so a target that cannot be opened ends the download before
  // any bytes move.
  if (!local.open(target, 0666)) return tool_fail(run, kToolFailed, target, local.why());

  TransferProgress progress = progress_start(name, entry.size, run.quiet);
  const auto read = brick.download(name, progress_of(progress, brick));
  progress_finish(progress);
  if (read.code() == tarvik::Errc::cancelled) return tool_fail(run, kToolFailed, name, "interrupted; nothing written");
  if (!read && read.error().status() == static_cast<std::uint8_t>(tarvik::BrickStatus::file_not_found))
    return tool_fail(run, kToolFailed, name, "no such file on the brick");
  if (!read) return tool_fail(run, kToolFailed, name, "the transfer failed (" + read.error().message() + "); nothing written");
  if (!local.write(read.value().data(), read.value().size()))
    return tool_fail(run, kToolFailed, name, "the transfer failed (" + local.why() + "); nothing written");
  // The name can be taken while the transfer runs, so without force the commit may meet a file
  // that lstat did not find earlier. A second lstat picks the message: found now, the file
  // appeared meanwhile; still absent, the commit's own reason is given.
  if (!local.commit(force)) {
    const bool appeared = !force && ::lstat(target.c_str(), &seen) == 0;
    return tool_fail(run, kToolFailed, name, appeared ? "a local file of that name exists (use --force)" : local.why());
  }
  tool_say(run, "downloaded " + name + " (" + std::to_string(read.value().size()) + " bytes)");
  return kToolOk;
}

// Checks every name before the brick is asked anything.
bool names_usable(const ToolRun& run, const std::vector<std::string>& names, bool patterns, int& result) {
  for (const std::string& name : names) {
    std::string why;
    if (tarvik::file_name_ok(name, patterns, why)) continue;
    result = tool_fail(run, kToolUsage, name, why);
    return false;
  }
  return true;
}

}  // namespace

int tool_list(const ToolRun& run, const std::string& pattern) {
  int result = kToolOk;
  if (!names_usable(run, {pattern}, true, result)) return result;
  std::optional<tarvik::Brick> brick;
  if ((result = open_chosen_brick(run, BrickUse::kReads, brick)) != kToolOk) return result;
  const auto found = brick->files(pattern);
  brick.reset();
  if (!found) return tool_fail(run, kToolFailed, pattern, found.error().message());
  if (run.json) {
    nlohmann::json files = nlohmann::json::array();
    for (const tarvik::FileEntry& f : found.value()) files.push_back({{"name", f.name}, {"size", f.size}});
    tool_print_json(files);
  } else {
    for (const tarvik::FileEntry& f : found.value())
      std::printf("%-19s %8u\n", wire::visible_text(f.name).c_str(), f.size);
  }
  return kToolOk;
}

// Three passes: names, then contents, then transfers. If the third of three paths is bad, the
// first two are not sent either, because the brick is opened only when all files are in memory.
int tool_upload(const ToolRun& run, const std::vector<std::string>& paths, const std::string& as, bool force) {
  if (!as.empty() && paths.size() > 1) return tool_fail(run, kToolUsage, "", "--as names a single file");
  std::vector<Upload> uploads;
  int result = kToolOk;
  for (const std::string& path : paths) {
    // "upload logs/" is about a folder, not about the name it would get.
    std::error_code error;
    // Given an error code, is_directory returns false instead of throwing, so a missing path
    // passes here and is left for read_local to report.
    if (fs::is_directory(path, error)) return tool_fail(run, kToolFailed, path, "is a directory");
    Upload upload{path, as.empty() ? fs::path(path).filename().string() : as, {}};
    if (!names_usable(run, {upload.name}, false, result)) return result;
    uploads.push_back(std::move(upload));
  }
  for (Upload& upload : uploads)
    if (!read_local(run, upload, result)) return result;
  InterruptGuard guard;
  std::optional<tarvik::Brick> brick;
  if ((result = open_chosen_brick(run, BrickUse::kChanges, brick)) != kToolOk) return result;
  for (const Upload& upload : uploads) {
    // Files not yet begun are each reported: stopped during the second of four, the third and
    // fourth are named here.
    if (transfer_interrupted()) {
      result = std::max(result, tool_fail(run, kToolFailed, upload.name, "interrupted; not uploaded"));
      continue;
    }
    result = std::max(result, upload_one(run, *brick, upload, force));
  }
  return result;
}

int tool_download(const ToolRun& run, const std::vector<std::string>& names, const std::string& to, bool force) {
  // Taken before anything else, so a temporary made after this run began does not count as stale.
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
  std::optional<tarvik::Brick> brick;
  if ((result = open_chosen_brick(run, BrickUse::kReads, brick)) != kToolOk) return result;
  for (const std::string& name : names) {
    std::vector<tarvik::FileEntry> found;
    if (transfer_interrupted()) {
      result = std::max(result, tool_fail(run, kToolFailed, name, "interrupted; not downloaded"));
    } else if (!is_pattern(name)) {
      // Size 0 is a placeholder: the bar starts with total 0 and the first progress call puts in
      // the real one.
      found.push_back({name, 0});  // its open answers the size: no listing first
    } else if (auto listed = brick->files(name); !listed) {
      result = std::max(result, tool_fail(run, kToolFailed, name, listed.error().message()));
    } else if (listed.value().empty()) {
      result = std::max(result, tool_fail(run, kToolFailed, name,
                                          "no file on the brick matches"));
    } else {
      found = std::move(listed).value();
    }
    // found is empty when a branch above reported a failure, so this loop then does nothing.
    for (const tarvik::FileEntry& f : found) {
      if (transfer_interrupted()) break;
      result = std::max(result, download_one(run, *brick, f, dir, force));
    }
  }
  return result;
}

// Patterns are refused, so a delete asks only for files named in full. A name that fails does not
// keep the later ones from being tried.
int tool_delete(const ToolRun& run, const std::vector<std::string>& names) {
  int result = kToolOk;
  if (!names_usable(run, names, false, result)) return result;
  std::optional<tarvik::Brick> brick;
  if ((result = open_chosen_brick(run, BrickUse::kChanges, brick)) != kToolOk) return result;
  for (const std::string& name : names) {
    if (auto removed = brick->remove(name)) tool_say(run, "deleted " + name);
    else result = std::max(result, tool_fail(run, kToolFailed, name, removed.error().message()));
  }
  return result;
}
