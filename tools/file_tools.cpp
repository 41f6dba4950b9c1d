#include "tools/file_tools.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "link/brick_info.h"
#include "protocol/status_codes.h"
#include "tools/brick_choice.h"
#include "tools/brick_names.h"
#include "tools/transfer_progress.h"

namespace {

namespace fs = std::filesystem;

// Pieces of a transfer between progress updates: large enough that the
// driver can keep the link busy, small enough for a live bar.
constexpr int32_t kPiece = 4096;
// No brick holds more; a bigger local file is refused before it is read.
constexpr std::uintmax_t kLargestUpload = 16u << 20;


struct FileEntry {
  std::string name;
  int32_t size = 0;
};

// The files a search pattern (or a full name) finds. found is empty when
// none match; false only when the search itself failed (reason in code).
bool search_files(BrickConnection& link, const std::string& pattern, std::vector<FileEntry>& found, int32_t& code) {
  BrickFileIterator it;
  if (iter_create_files(link, pattern.c_str(), it) != 0) {
    code = it.last_code;
    return code == brickdrv::brick_status_code(wire::kFileNotFound);
  }
  do {
    found.push_back({iter_name(it).value_or(""), iter_size(it)});
  } while (iter_advance(it) == 0);
  iter_destroy_files(link, it);
  return true;
}

bool remove_brick_file(BrickConnection& link, const std::string& name, int32_t& code) {
  BrickFile file;
  if (file_create(link, name.c_str(), file) != 0) {
    code = brickdrv::kBadArgument;  // the driver takes no file object of that name
    return false;
  }
  const bool removed = file_remove(file) == 0;
  code = file.last_code;
  file_destroy(link, file);
  return removed;
}

uint32_t open_mode(UploadKind kind) {
  switch (kind) {
    case UploadKind::kLinear: return kFileLinearWrite;
    case UploadKind::kData: return kFileDataWrite;
    case UploadKind::kPlain: break;
  }
  return kFileWrite;
}

struct Upload {
  std::string path;
  std::string name;  // on the brick
  std::vector<uint8_t> bytes;
};

bool read_local(const ToolRun& run, Upload& upload, int& result) {
  std::error_code error;
  if (!fs::is_regular_file(upload.path, error)) {
    result = tool_fail(run, kToolFailed, upload.path, fs::exists(upload.path, error) ? "not a regular file" : "no such file");
    return false;
  }
  if (fs::file_size(upload.path, error) > kLargestUpload) {
    result = tool_fail(run, kToolFailed, upload.path, "larger than any brick's flash");
    return false;
  }
  std::ifstream in(upload.path, std::ios::binary);
  upload.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    result = tool_fail(run, kToolFailed, upload.path, std::strerror(errno));
    return false;
  }
  return true;
}

// Writes one file whose name is free on the brick; a failure midway deletes
// what was written.
int write_to_brick(const ToolRun& run, BrickConnection& link, const Upload& upload) {
  BrickFile file;
  if (file_create(link, upload.name.c_str(), file) != 0)
    return tool_fail(run, kToolFailed, upload.name, reason_text(brickdrv::kBadArgument));
  const auto size = static_cast<int32_t>(upload.bytes.size());
  if (file_open(file, open_mode(upload_kind(upload.name)), size) != 0) {
    const int32_t code = file.last_code;
    file_destroy(link, file);
    return tool_fail(run, kToolFailed, upload.name, reason_text(code));
  }
  InterruptGuard guard;
  TransferProgress progress = progress_start(upload.name, upload.bytes.size(), run.quiet);
  int32_t done = 0;
  std::string failure;
  while (done < size && failure.empty()) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_write(file, upload.bytes.data() + done, piece) != 0) failure = reason_text(file.last_code);
    else done += piece;
    if (failure.empty() && transfer_interrupted()) failure = "interrupted";
    progress_update(progress, static_cast<uint64_t>(done));
  }
  progress_finish(progress);
  file_close(file);
  if (failure.empty()) {
    file_destroy(link, file);
    tool_say(run, "uploaded " + upload.name + " (" + std::to_string(size) + " bytes)");
    return kToolOk;
  }
  const bool removed = file_remove(file) == 0;
  file_destroy(link, file);
  return tool_fail(run, kToolFailed, upload.name,
                   "the transfer failed (" + failure + "); " +
                       (removed ? "the partial file was deleted" : "the partial file could not be deleted"));
}

int upload_one(const ToolRun& run, BrickConnection& link, const Upload& upload, bool force) {
  std::vector<FileEntry> existing;
  int32_t code = 0;
  if (!search_files(link, upload.name, existing, code)) return tool_fail(run, kToolFailed, upload.name, reason_text(code));
  if (!existing.empty() && !force)
    return tool_fail(run, kToolFailed, upload.name, "a file of that name is on the brick (use --force)");
  BrickDeviceInfo info;
  if (!brick_device_info(link, info)) return tool_fail(run, kToolFailed, upload.name, reason_text(link.status.code));
  // The file replaced gives its flash back; the check comes before it goes,
  // so a refused upload leaves it on the brick.
  const uint64_t freed = existing.empty() ? 0 : static_cast<uint64_t>(std::max<int32_t>(existing.front().size, 0));
  if (upload.bytes.size() > info.free_flash + freed)
    return tool_fail(run, kToolFailed, upload.name,
                     "not enough free flash on the brick (" + std::to_string(upload.bytes.size()) + " bytes needed, " +
                         std::to_string(info.free_flash + freed) + " free)");
  if (!existing.empty() && !remove_brick_file(link, upload.name, code))
    return tool_fail(run, kToolFailed, upload.name, "cannot delete the file on the brick: " + reason_text(code));
  return write_to_brick(run, link, upload);
}

// ---- download ---------------------------------------------------------------

struct TempFile {
  std::string path;
  int fd = -1;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

mode_t file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool write_all(int fd, const uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Puts the finished temporary file in place. Without force an existing file
// stays: link() refuses to replace, where rename() would not.
bool put_in_place(TempFile& temp, const std::string& target, bool force, std::string& why) {
  if (force || ::link(temp.path.c_str(), target.c_str()) != 0) {
    if (!force && errno == EEXIST) {
      why = "a local file of that name exists (use --force)";
      return false;
    }
    if (::rename(temp.path.c_str(), target.c_str()) != 0) {
      why = std::strerror(errno);
      return false;
    }
    temp.path.clear();
    return true;
  }
  ::unlink(temp.path.c_str());
  temp.path.clear();
  return true;
}

int download_one(const ToolRun& run, BrickConnection& link, const std::string& name, const std::string& dir,
                 bool force) {
  if (!local_name_safe(name))
    return tool_fail(run, kToolFailed, name, "the brick's name for it is not a plain file name; not written");
  const std::string target = dir + "/" + name;
  struct stat seen {};
  if (!force && ::lstat(target.c_str(), &seen) == 0)
    return tool_fail(run, kToolFailed, name, "a local file of that name exists (use --force)");

  BrickFile file;
  if (file_create(link, name.c_str(), file) != 0) return tool_fail(run, kToolFailed, name, reason_text(brickdrv::kBadArgument));
  const int32_t size = file.size;
  if (size < 0 || file_open(file, kFileRead, 0) != 0) {
    const int32_t code = file.last_code;
    file_destroy(link, file);
    return tool_fail(run, kToolFailed, name, reason_text(code));
  }
  TempFile temp;
  std::string pattern = dir + "/." + name + ".tarvik-XXXXXX";
  temp.fd = ::mkstemp(pattern.data());
  if (temp.fd < 0) {
    file_destroy(link, file);
    return tool_fail(run, kToolFailed, name, std::string("cannot make a file in ") + dir + ": " + std::strerror(errno));
  }
  temp.path = pattern;

  InterruptGuard guard;
  TransferProgress progress = progress_start(name, static_cast<uint64_t>(size), run.quiet);
  std::vector<uint8_t> buffer(kPiece);
  int32_t done = 0;
  std::string failure;
  while (done < size && failure.empty()) {
    const int32_t piece = std::min(kPiece, size - done);
    if (file_read(file, buffer.data(), piece) != 0) failure = reason_text(file.last_code);
    else if (!write_all(temp.fd, buffer.data(), static_cast<std::size_t>(piece))) failure = std::strerror(errno);
    else done += piece;
    if (failure.empty() && transfer_interrupted()) failure = "interrupted";
    progress_update(progress, static_cast<uint64_t>(done));
  }
  progress_finish(progress);
  file_close(file);
  file_destroy(link, file);
  if (failure.empty() && (::fchmod(temp.fd, file_mode()) != 0 || ::fsync(temp.fd) != 0)) failure = std::strerror(errno);
  if (!failure.empty()) return tool_fail(run, kToolFailed, name, "the transfer failed (" + failure + "); nothing written");
  ::close(temp.fd);
  temp.fd = -1;
  std::string why;
  if (!put_in_place(temp, target, force, why)) return tool_fail(run, kToolFailed, name, why);
  tool_say(run, "downloaded " + name + " (" + std::to_string(size) + " bytes)");
  return kToolOk;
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
  std::vector<FileEntry> found;
  int32_t code = 0;
  const bool searched = search_files(link, pattern, found, code);
  link_close(link);
  if (!searched) return tool_fail(run, kToolFailed, pattern, reason_text(code));
  if (run.json) {
    nlohmann::json files = nlohmann::json::array();
    for (const FileEntry& f : found) files.push_back({{"name", f.name}, {"size", f.size}});
    tool_print_json(files);
  } else {
    for (const FileEntry& f : found) std::printf("%-19s %8d\n", printable(f.name).c_str(), f.size);
  }
  return kToolOk;
}

int tool_upload(const ToolRun& run, const std::vector<std::string>& paths, const std::string& as, bool force) {
  if (!as.empty() && paths.size() > 1) return tool_fail(run, kToolUsage, "", "--as names a single file");
  std::vector<Upload> uploads;
  int result = kToolOk;
  for (const std::string& path : paths) {
    Upload upload{path, as.empty() ? fs::path(path).filename().string() : as, {}};
    if (!names_usable(run, {upload.name}, false, result)) return result;
    uploads.push_back(std::move(upload));
  }
  for (Upload& upload : uploads)
    if (!read_local(run, upload, result)) return result;
  BrickConnection link;
  if ((result = open_chosen_brick(run, BrickUse::kChanges, link)) != kToolOk) return result;
  for (const Upload& upload : uploads) result = std::max(result, upload_one(run, link, upload, force));
  link_close(link);
  return result;
}

int tool_download(const ToolRun& run, const std::vector<std::string>& names, const std::string& to, bool force) {
  int result = kToolOk;
  if (!names_usable(run, names, true, result)) return result;
  const std::string dir = to.empty() ? "." : to;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return tool_fail(run, kToolFailed, dir, "not a directory");
  BrickConnection link;
  if ((result = open_chosen_brick(run, BrickUse::kReads, link)) != kToolOk) return result;
  for (const std::string& name : names) {
    if (!is_pattern(name)) {
      result = std::max(result, download_one(run, link, name, dir, force));
      continue;
    }
    std::vector<FileEntry> found;
    int32_t code = 0;
    if (!search_files(link, name, found, code)) {
      result = std::max(result, tool_fail(run, kToolFailed, name, reason_text(code)));
    } else if (found.empty()) {
      result = std::max(result, tool_fail(run, kToolFailed, name, "no file on the brick matches"));
    }
    for (const FileEntry& f : found) result = std::max(result, download_one(run, link, f.name, dir, force));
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
    int32_t code = 0;
    if (remove_brick_file(link, name, code)) tool_say(run, "deleted " + name);
    else result = std::max(result, tool_fail(run, kToolFailed, name, reason_text(code)));
  }
  link_close(link);
  return result;
}
