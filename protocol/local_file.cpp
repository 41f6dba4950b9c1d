/*
 * Writes, appends and reads local files while refusing paths that reach the wrong kind of file,
 * and clears out temporaries left behind. A whole-file write goes open, write, commit: the bytes
 * gather in a temporary beside the target, which takes the target's name at the end, while abandon
 * undoes whatever is pending. Appending and reading open the path directly and then judge the
 * descriptor with fstat, so the answer concerns the file really opened. Failures become text in a
 * why string, and the temporary's name pattern is shared by its creation and the later sweep.
 */
#include "protocol/local_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace localfile {
namespace {

// WholeFile::open builds names with this mark and is_temporary_name looks for it; temporaries made
// under another mark would no longer be swept.
constexpr std::string_view kTemporaryMark = ".tarvik-";
constexpr std::size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX

std::string system_reason(int error) { return std::strerror(error); }

// "logs/a.txt" gives "logs", "/a.txt" gives "/", and a bare "a.txt" gives ".", so the result can
// always be put in front of "/" and a name.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's umask without setting it (umask() sets while it reads, a
// race with every other thread creating a file).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The field is octal: "Umask:" is six characters, stoul skips the tab after it, and "0022" in
    // base 8 gives 022.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

bool write_all(int fd, const char* data, std::size_t size, std::string& why) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      why = system_reason(errno);
      return false;
    }
    // write() may take only part of the bytes, so the loop goes on from where it stopped.
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Why the thing at PATH (by lstat) may not be opened as a file to write;
// "" when it is a regular file, absent, or a device that is allowed.
std::string refusal_of_existing(const std::string& path, bool allow_devices) {
  struct stat facts{};
  // An absent target is fine because the writer creates it; another lstat error, such as a folder
  // that may not be searched, is a refusal.
  if (::lstat(path.c_str(), &facts) != 0) return errno == ENOENT ? "" : system_reason(errno);
  if (S_ISREG(facts.st_mode)) return "";
  if (allow_devices && S_ISCHR(facts.st_mode)) return "";
  return kind_refusal(facts.st_mode);
}

}  // namespace

std::string kind_refusal(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISLNK(mode)) return "is a symbolic link";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

std::string check_target(const std::string& path) { return refusal_of_existing(path, false); }

// Returns false so that a caller can record the reason and leave in one statement. The reason
// comes by value, so passing why_ itself is fine.
bool WholeFile::fail(std::string why) {
  why_ = std::move(why);
  failed_ = true;
  return false;
}

bool WholeFile::open(const std::string& path, mode_t mode) {
  abandon();
  path_ = path;
  mode_ = mode;
  failed_ = false;
  why_.clear();
  // Checked before the temporary is made, so a refused target leaves nothing behind in its folder.
  if (std::string refusal = check_target(path); !refusal.empty()) return fail(refusal);
  std::string pattern = folder_of(path) + "/." + base_of(path) + std::string(kTemporaryMark) + "XXXXXX";
  // mkostemp writes the chosen characters over the X's in pattern and creates the file with mode
  // 0600; commit() sets the wanted mode.
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return fail(system_reason(errno));
  // Set only once the file exists, so abandon() never unlinks a name this object did not create.
  temporary_ = pattern;
  return true;
}

bool WholeFile::write(const void* data, std::size_t size) {
  // A failure sticks until the next open(): after a partial write, neither further writes nor
  // commit() can go through, and the first reason is kept.
  if (fd_ < 0 || failed_) return fail(why_.empty() ? "not open" : why_);
  std::string why;
  if (!write_all(fd_, static_cast<const char*>(data), size, why)) return fail(why);
  return true;
}

bool WholeFile::commit(bool replace) {
  if (fd_ < 0 || failed_) return fail(why_.empty() ? "not open" : why_);
  // Flushed before the rename, so the target's name does not come to stand for data still
  // unwritten. fchmod ignores the umask, hence the mask by hand: 0666 with umask 022 gives 0644.
  if (::fsync(fd_) != 0 || ::fchmod(fd_, mode_ & ~current_umask()) != 0) return fail(system_reason(errno));
  const int fd = fd_;
  // Forgotten before close() so that abandon() cannot close the same number again, which another
  // thread may have been given since.
  fd_ = -1;
  if (::close(fd) != 0) return fail(system_reason(errno));
  // The target may have changed since open(): a link or a FIFO planted
  // meanwhile is refused, not replaced.
  if (std::string refusal = check_target(path_); !refusal.empty()) return fail(refusal);
  if (replace) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(system_reason(errno));
  } else {
    // link() refuses an existing name where rename() would replace it.
    if (::link(temporary_.c_str(), path_.c_str()) != 0) return fail(system_reason(errno));
    ::unlink(temporary_.c_str());
  }
  // With the name cleared, the destructor's abandon() has nothing left to unlink.
  temporary_.clear();
  return true;
}

void WholeFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool write_whole(const std::string& path, std::string_view bytes, std::string& why, mode_t mode) {
  WholeFile file;
  // The chain stops at the first failure, whose reason is passed on; the destructor of file then
  // removes the temporary.
  const bool ok = file.open(path, mode) && file.write(bytes) && file.commit();
  if (!ok) why = file.why();
  return ok;
}

bool Appender::open(const std::string& path, mode_t mode, bool allow_devices) {
  close();
  why_.clear();
  // Looked at before opening: opening a device or a FIFO can itself act.
  if (std::string refusal = refusal_of_existing(path, allow_devices); !refusal.empty()) {
    why_ = refusal;
    return false;
  }
  // O_NOFOLLOW and O_NONBLOCK cover a path swapped after the lstat above: a link fails with ELOOP,
  // and a FIFO without a reader fails with ENXIO instead of waiting for one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    why_ = errno == ELOOP ? "is a symbolic link" : errno == ENXIO ? "is a FIFO" : system_reason(errno);
    return false;
  }
  struct stat facts{};
  std::string refusal;
  // A FIFO that does have a reader opens without error, so the kind is checked again on the
  // descriptor.
  if (::fstat(fd, &facts) != 0) refusal = system_reason(errno);
  else if (!(S_ISREG(facts.st_mode) || (allow_devices && S_ISCHR(facts.st_mode)))) refusal = kind_refusal(facts.st_mode);
  const int flags = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone; left on, a busy terminal could answer EAGAIN,
  // which write_all reports as a failure.
  if (refusal.empty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) refusal = system_reason(errno);
  if (!refusal.empty()) {
    ::close(fd);
    why_ = refusal;
    return false;
  }
  fd_ = fd;
  return true;
}

bool Appender::write(std::string_view bytes) {
  if (fd_ < 0) {
    if (why_.empty()) why_ = "not open";
    return false;
  }
  return write_all(fd_, bytes.data(), bytes.size(), why_);
}

bool Appender::close() {
  // Closing what is not open succeeds, so open() and the destructor can call this in any state.
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    why_ = system_reason(errno);
    return false;
  }
  return true;
}

namespace {

ReadResult read_regular(const std::string& path, std::size_t max_bytes, std::string& out, std::string& why,
                        bool owner_only) {
  out.clear();
  why.clear();
  // Links are followed (a history kept with one's dotfiles), but what they
  // reach must be a regular file: O_NONBLOCK keeps a FIFO from blocking the
  // open, fstat refuses it and every device.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A dangling link counts as absent too, since the open follows links. The reason stays empty
    // here, unlike for a refusal.
    if (errno == ENOENT) return ReadResult::absent;
    why = system_reason(errno);
    return ReadResult::refused;
  }
  struct stat facts{};
  if (::fstat(fd, &facts) != 0) why = system_reason(errno);
  else if (!S_ISREG(facts.st_mode)) why = kind_refusal(facts.st_mode);
  // Asked of the file opened, so a swap after a check cannot slip past it.
  else if (owner_only && (facts.st_mode & 077) != 0) why = "others may read or change it (chmod 600 " + path + ")";
  if (!why.empty()) {
    ::close(fd);
    return ReadResult::refused;
  }
  // Empties out as well, so a refused file never leaves its first part with the caller.
  const auto too_large = [&] {
    why = "larger than " + std::to_string(max_bytes) + " bytes";
    out.clear();
    ::close(fd);
    return ReadResult::refused;
  };
  if (static_cast<std::size_t>(facts.st_size) > max_bytes) return too_large();
  // The size may grow while it is read: at most one byte past the bound.
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      why = system_reason(errno);
      out.clear();
      ::close(fd);
      return ReadResult::refused;
    }
    if (got == 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > max_bytes) return too_large();
  }
  ::close(fd);
  return ReadResult::ok;
}

}  // namespace

ReadResult read_bounded(const std::string& path, std::size_t max_bytes, std::string& out, std::string& why) {
  return read_regular(path, max_bytes, out, why, false);
}

ReadResult read_private(const std::string& path, std::size_t max_bytes, std::string& out, std::string& why) {
  return read_regular(path, max_bytes, out, why, true);
}

bool is_temporary_name(std::string_view name) {
  // The shortest match has 1 + 1 + 8 + 6 = 16 characters: a point, one character of the base name,
  // the mark and the suffix, as in ".a.tarvik-Ab12Cd".
  if (name.size() < 1 + 1 + kTemporaryMark.size() + kTemporarySuffix || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - kTemporarySuffix);
  const std::string_view mark = name.substr(name.size() - kTemporarySuffix - kTemporaryMark.size(), kTemporaryMark.size());
  if (mark != kTemporaryMark) return false;
  for (char c : tail) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

std::size_t remove_stale_temporaries(const std::string& folder, std::time_t older_than) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::size_t removed = 0;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat facts{};
    // Not following links means a link that bears such a name is seen as a link and left alone by
    // the next check.
    if (::fstatat(dir_fd, entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A file changed exactly at older_than stays; the caller must pick a time early enough to
    // spare writers still at work.
    if (!S_ISREG(facts.st_mode) || facts.st_mtime >= older_than) continue;
    if (::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace localfile
