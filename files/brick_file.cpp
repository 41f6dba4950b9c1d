/*
 * Wraps the driver's file objects in plain BrickFile values and turns each driver status into a
 * FileResult. link_create_file gets a driver file from the device and file_from_driver fills the
 * handle; file_open then sets the flags that file_read and file_write check before calling the
 * driver. Copies share the driver object but keep their own flags and last_code, so opening one
 * copy leaves another's flags unchanged.
 */
#include "files/brick_file.h"

#include "driver/driver_device.h"
#include "protocol/name_field.h"

BrickFile file_init() { return BrickFile{}; }

BrickFile file_from_driver(DriverFile* driver_file) {
  BrickFile file;
  file.driver_file = driver_file;
  if (!driver_file) return file;
  char name[wire::kNameFieldBytes] = {};
  driver_file->get_name(name);
  file.name = name;
  DriverStatus status;
  file.size = static_cast<int32_t>(driver_file->get_size(status));
  file.available_size = static_cast<int32_t>(driver_file->get_available_size(status));
  // One status serves both queries and is checked once, after the second. The handle still passes
  // file_is_valid, which looks only at the pointer.
  if (status_fatal(status)) file.size = -1;
  return file;
}

bool file_is_valid(const BrickFile& file) { return file.driver_file != nullptr; }

// size matters only for modes 1, 3 and 4. A refused mode returns before last_code is set, so that
// still holds an earlier operation's code.
int file_open(BrickFile& file, uint32_t mode, int32_t size) {
  if (!file.driver_file) return kFileNoDriverObject;
  if (mode > kFileLinearWrite) return kFileBadMode;
  DriverStatus status;
  const auto declared = static_cast<uint32_t>(size);
  switch (mode) {
    case kFileRead: file.driver_file->open_for_read(status); break;
    case kFileWrite: file.driver_file->open_for_write(declared, status); break;
    case kFileDataAppend: file.driver_file->open_for_data_append(status); break;
    case kFileDataWrite: file.driver_file->open_for_data_write(declared, status); break;
    case kFileLinearWrite: file.driver_file->open_for_linear_write(declared, status); break;
  }
  file.last_code = status.code;
  if (status_ok(status)) {
    file.is_open = true;
    file.is_writable = mode != kFileRead;
    return kFileOk;
  }
  // Clears flags left by an earlier successful open, so a later read returns kFileNotOpen without
  // reaching the driver.
  file.is_open = false;
  file.is_writable = false;
  return kFileOpenFailed;
}

int file_read(BrickFile& file, uint8_t* buffer, int32_t count) {
  if (!file.driver_file) return kFileNoDriverObject;
  if (!file.is_open) return kFileNotOpen;
  DriverStatus status;
  file.driver_file->read(buffer, count, status);  // a negative count is the driver's to refuse
  file.last_code = status.code;
  return status_ok(status) ? kFileOk : kFileReadFailed;
}

// The order of the checks picks the code: a count of -1 on a handle opened with kFileRead gives
// kFileNotWritable (-7), not kFileNegativeCount (-12).
int file_write(BrickFile& file, const uint8_t* bytes, int32_t count) {
  if (!file.driver_file) return kFileNoDriverObject;
  if (!file.is_open) return kFileNotOpen;
  if (!file.is_writable) return kFileNotWritable;
  if (count < 0) return kFileNegativeCount;
  DriverStatus status;
  file.driver_file->write(bytes, count, status);
  file.last_code = status.code;
  return status_ok(status) ? kFileOk : kFileWriteFailed;
}

int file_close(BrickFile& file) {
  if (!file.driver_file) return kFileOk;
  DriverStatus status;
  file.driver_file->close(status);
  return kFileOk;
}

int file_remove(BrickFile& file) {
  if (!file.driver_file) return kFileNoDriverObject;
  DriverStatus status;
  file.driver_file->remove(status);
  file.last_code = status.code;
  return status_ok(status) ? kFileOk : kFileRefused;
}

BrickFile link_create_file(BrickConnection& link, const char* name, bool& failed) {
  // Stays true on every path except a successful create.
  failed = true;
  BrickFile file = file_init();
  if (!link.device) return file;
  DriverStatus status;
  DriverFile* driver_file = link.device->create_file(name, status);
  if (status_ok(status)) {
    file = file_from_driver(driver_file);
    failed = false;
  }
  return file;
}

void link_destroy_file(BrickConnection&, BrickFile& file) {
  // The object knows its device, so it is freed even after the connection closed.
  if (file.driver_file) DriverDevice::destroy_file(file.driver_file);
  // Drops the freed pointer, so destroying this handle again does nothing.
  file = file_init();
}

int file_create(BrickConnection& link, const char* name, BrickFile& file) {
  bool failed = true;
  // Overwrites file without freeing a driver object it already holds; destroy that handle first.
  file = link_create_file(link, name, failed);
  return failed ? kFileRefused : kFileOk;
}

void file_destroy(BrickConnection& link, BrickFile& file) { link_destroy_file(link, file); }
