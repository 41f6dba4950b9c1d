// A handle on one file in the brick's flash, through the driver's file object.
// Operations return 0 or a fixed negative code per kind of failure (FileResult).
#pragma once

#include <cstdint>
#include <string>

#include "driver/driver_file.h"
#include "link/brick_connection.h"

using brickdrv::DriverFile;

// The results of the file operations: one number for each kind of failure,
// so a number alone says which (the driver's code is in last_code).
enum FileResult : int {
  kFileOk = 0,
  kFileBadMode = -1,         // file_open: mode above 4
  kFileRefused = -2,         // file_remove, file_create: the driver failed
  kFileNoDriverObject = -5,  // the handle has no driver file object
  kFileOpenFailed = -6,      // file_open: the driver failed (the handle is then neither open nor writable)
  kFileNotWritable = -7,     // file_write: open, but not for writing
  kFileNotOpen = -8,         // file_read, file_write: not open
  kFileReadFailed = -9,      // file_read: the driver failed
  kFileWriteFailed = -10,    // file_write: the driver failed
  kFileNegativeCount = -12,  // file_write: negative byte count
};

// A plain value; copies refer to the same driver file object. The name is
// held by value, so no copy can see a released buffer.
struct BrickFile {
  std::string name;            // as the driver gives it, at most 19 characters
  int32_t size = 0;            // -1 when the size queries failed
  int32_t available_size = 0;
  bool is_open = false;
  bool is_writable = false;
  DriverFile* driver_file = nullptr;
  int32_t last_code = 0;       // the driver's code of the last operation, for messages
};

// Open modes of file_open.
enum BrickFileMode : uint32_t {
  kFileRead = 0,
  kFileWrite = 1,
  kFileDataAppend = 2,
  kFileDataWrite = 3,
  kFileLinearWrite = 4,
};

BrickFile file_init();
BrickFile file_from_driver(DriverFile* driver_file);
bool file_is_valid(const BrickFile& file);

int file_open(BrickFile& file, uint32_t mode, int32_t size);
int file_read(BrickFile& file, uint8_t* buffer, int32_t count);
int file_write(BrickFile& file, const uint8_t* bytes, int32_t count);
int file_close(BrickFile& file);  // always 0; the flags keep saying open
int file_remove(BrickFile& file);

// A handle for a file name on the connection's brick; failed is true (and the
// handle empty) when the driver refuses the name or there is no device.
BrickFile link_create_file(BrickConnection& link, const char* name, bool& failed);
// Gives the driver file object back and empties the handle; other copies of
// it must not be used afterwards. Works also after the connection was closed.
void link_destroy_file(BrickConnection& link, BrickFile& file);

int file_create(BrickConnection& link, const char* name, BrickFile& file);  // kFileOk or kFileRefused
void file_destroy(BrickConnection& link, BrickFile& file);
