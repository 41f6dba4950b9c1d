// Local files the programs write or read on a user's behalf (traces, logs,
// the history, downloads, readings, a simulated brick's flash). A path comes
// from the user or the environment, so it may name a symbolic link, a FIFO,
// a device or a folder: whole-file writes go to a fresh temporary beside the
// target and are renamed over it only once flushed, appends and reads refuse
// anything but a regular file, nothing blocks on a FIFO, and every failure
// comes back with the system's reason instead of being lost.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace localfile {

// "" when PATH is a regular file or absent, else why it cannot be written.
std::string check_target(const std::string& path);

// Why a descriptor or a path is no regular file ("is a directory", ...).
std::string kind_refusal(mode_t mode);

// A file written whole: nothing reaches PATH until commit(), and a writer
// that stops before it (a failure, a signal, the destructor) leaves PATH as
// it was.
class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile() { abandon(); }

  // Checks the target and creates the temporary (.BASENAME.tarvik-XXXXXX,
  // O_EXCL, in PATH's folder, so the rename stays on one file system).
  bool open(const std::string& path, mode_t mode = 0644);
  bool write(const void* data, std::size_t size);
  bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  // Flushes to the disk, checks, sets the mode and renames over PATH;
  // replace=false refuses a target that appeared meanwhile.
  bool commit(bool replace = true);
  // Removes the temporary; PATH stays as it was.
  void abandon();

  const std::string& why() const { return why_; }
  const std::string& temporary_path() const { return temporary_; }
  int descriptor() const { return fd_; }

 private:
  bool fail(std::string why);

  std::string path_;
  std::string temporary_;
  std::string why_;
  mode_t mode_ = 0644;
  int fd_ = -1;
  bool failed_ = false;
};

// WholeFile in one call.
bool write_whole(const std::string& path, std::string_view bytes, std::string& why,
                 mode_t mode = 0644);

// A file appended to (a log, readings). A character device is taken only
// when asked (a log pointed at a terminal or /dev/null), never a FIFO.
class Appender {
 public:
  Appender() = default;
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;
  ~Appender() { close(); }

  bool open(const std::string& path, mode_t mode = 0644, bool allow_devices = false);
  bool write(std::string_view bytes);
  // Flushes; a failure of the flush is reported like one of a write.
  bool close();
  bool is_open() const { return fd_ >= 0; }

  const std::string& why() const { return why_; }

 private:
  std::string why_;
  int fd_ = -1;
};

enum class ReadResult { ok, absent, refused };

// A regular file read whole, at most MAX_BYTES (a larger one is refused:
// a link to /dev/zero or a huge file must not be read without end).
ReadResult read_bounded(const std::string& path, std::size_t max_bytes, std::string& out,
                        std::string& why);

// read_bounded for a secret (a token, a private key): refused as well when
// its group or others may do anything with it (mode 0600 or stricter only).
ReadResult read_private(const std::string& path, std::size_t max_bytes, std::string& out,
                        std::string& why);

// True for a name of our temporaries (.BASENAME.tarvik-XXXXXX).
bool is_temporary_name(std::string_view name);

// Removes our temporaries in FOLDER last changed before OLDER_THAN: what a
// killed writer left behind. Returns how many went.
std::size_t remove_stale_temporaries(const std::string& folder, std::time_t older_than);

}  // namespace localfile
