// A file on the brick, by name. It opens a handle on the brick only while it
// is open; sizes of a closed file are looked up on the brick.
#pragma once

#include <cstdint>
#include <string>

#include "driver/device_objects.h"

namespace brickdrv {

class DriverFile {
 public:
  DriverFile(DeviceTie tie, std::string name);
  ~DriverFile();  // closes the handle it still holds
  DriverFile(const DriverFile&) = delete;
  DriverFile& operator=(const DriverFile&) = delete;

  void get_name(char* name) const;  // 20 bytes

  // Open for reading: the size the brick gave; open for writing: the declared
  // size; otherwise looked up on the brick (a missing file fails).
  uint32_t get_size(DriverStatus& status);
  // Bytes that can still be written while open for writing or appending;
  // otherwise the file's size.
  uint32_t get_available_size(DriverStatus& status);

  // An open on a file that is open already closes the old handle first.
  void open_for_read(DriverStatus& status);
  void open_for_write(uint32_t size, DriverStatus& status);
  void open_for_linear_write(uint32_t size, DriverStatus& status);
  void open_for_data_write(uint32_t size, DriverStatus& status);
  void open_for_data_append(DriverStatus& status);
  void close(DriverStatus& status);  // kNotOpen without an open handle

  // Split into as many telegrams as needed. Return the bytes moved; a short
  // transfer (end of file, file full) fails with the brick's code after
  // moving what it could. A negative count fails with kBadArgument. A write
  // asks for one reply per kPiecesPerReply telegrams (see driver_file.cpp);
  // after a refusal midway, the bytes it returns are those the brick
  // confirmed, which may be fewer than it took.
  uint32_t read(uint8_t* buffer, int32_t count, DriverStatus& status);
  uint32_t write(const uint8_t* buffer, int32_t count, DriverStatus& status);

  void remove(DriverStatus& status);  // the brick refuses while the file is open

  // Write telegrams per reply asked: enough that a link with a slow
  // turn-around is not waited out for every piece, few enough that a
  // failure midway leaves at most a couple of kilobytes unconfirmed.
  static constexpr std::size_t kPiecesPerReply = 32;

 private:
  enum class Mode { kClosed, kRead, kWrite, kAppend };
  void open_with(const wire::CommandBody& command, Mode mode, uint32_t size, DriverStatus& status);
  void drop_handle();

  DeviceTie tie_;
  std::string name_;
  Mode mode_ = Mode::kClosed;
  uint8_t handle_ = 0;
  uint32_t open_size_ = 0;   // size read from the brick, declared, or room to append
  uint32_t written_ = 0;     // bytes written since the open
};

}  // namespace brickdrv
