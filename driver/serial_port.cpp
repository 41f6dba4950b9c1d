// Opening a serial device (Bluetooth serial port, pseudo-terminal) for telegrams.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "driver/brick_list.h"
#include "driver/driver_codes.h"
#include "driver/medium_table.h"
#include "driver/paced_transport.h"
#include "driver/open_run.h"
#include "driver/stream_transport.h"

namespace brickdrv {

namespace {

// The slave side of a pseudo-terminal (majors 136 to 143): a program such as
// tarvik-sim behind it, no radio.
bool is_pseudo_terminal(const struct stat& info) {
  const unsigned int kind = major(info.st_rdev);
  return kind >= 136 && kind <= 143;
}

}  // namespace

std::unique_ptr<Transport> open_serial_transport(const std::string& path, int& error, int gap_setting_ms,
                                                 std::string* why) {
  auto note_open_failure = [why](const char* reason) {
    if (why) *why = reason;
  };
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int failed = errno;
    note_open_failure(failed == ENOENT ? "no such device"
                      : failed == EACCES || failed == EPERM ? "permission denied"
                      : failed == EBUSY ? "held by another program"
                                        : std::strerror(failed));
    error = (failed == EACCES || failed == EPERM) ? kNoAccess : (failed == EBUSY ? kBusy : kNoBrickFound);
    return nullptr;
  }
  // Only a terminal-like device carries telegrams. Anything else (a regular
  // file named by mistake) would have our command bytes written into it.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    note_open_failure("not a serial device");
    ::close(fd);
    error = kBadArgument;
    return nullptr;
  }
  // Raw mode: otherwise the line discipline turns \n into \r\n, echoes bytes
  // and raises signals on 0x03.
  termios tio{};
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  error = 0;
  auto stream = std::make_unique<StreamTransport>(fd);
  stream->wait_first_ms(kSerialFirstReplyMs);
  if (is_pseudo_terminal(info)) return pace_when_seen(std::move(stream), gap_setting_ms);
  return pace(std::move(stream), turn_around_ms(gap_setting_ms, kDefaultTurnAroundMs));
}

namespace {

bool parse_serial_entry(const std::string& rest, bool bare, BrickEntry& entry) {
  entry.path = rest;
  return !bare && !rest.empty();
}

std::unique_ptr<Transport> open_serial_entry(const BrickEntry& entry, OpenRun& run, std::string& place) {
  place = entry.path;
  int error = 0;
  return open_serial_transport(entry.path, error, run.settings.bt_gap_ms, &run.notes.open_failure);
}

}  // namespace

extern const Medium kSerialMedium{"serial", "BT", false, parse_serial_entry, open_serial_entry};

}  // namespace brickdrv
