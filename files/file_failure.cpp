/*
 * Translates a negative result of the files calls into a failure record. The family picks the
 * table that reads the number, and a refusal is then replaced by the driver's own failure when its
 * code is known.
 */
#include "files/file_failure.h"

#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "files/brick_module.h"

namespace {

using brickdrv::FailureKind;

FailureKind file_kind(int result) {
  switch (result) {
    case kFileBadMode:
    case kFileNegativeCount: return FailureKind::bad_argument;
    case kFileNoDriverObject: return FailureKind::no_device;
    case kFileNotWritable:
    case kFileNotOpen: return FailureKind::not_open;
    case kFileRefused:
    case kFileOpenFailed:
    case kFileReadFailed:
    case kFileWriteFailed: return FailureKind::refused;
    default: return FailureKind::unknown;
  }
}

FailureKind iterator_kind(int result) {
  switch (result) {
    case kIterBadType: return FailureKind::bad_argument;
    case kIterNoSearch: return FailureKind::no_device;
    case kIterFailed:
    case kIterStartFailed:
    // The end of a search reaches the iterator as a driver failure, so it counts as a refusal too.
    case kIterAtEnd: return FailureKind::refused;
    default: return FailureKind::unknown;
  }
}

}  // namespace

brickdrv::FailureRecord failure_of_files_result(FilesFamily family, int result, int32_t driver_code) {
  if (result >= 0) return {};
  // Modules have a single failure number, so an empty handle is also classed as refused.
  const FailureKind kind = family == FilesFamily::file            ? file_kind(result)
                           : family == FilesFamily::file_iterator ? iterator_kind(result)
                                                                  : FailureKind::refused;
  // A refusal the driver explains is that failure, a brick status most often.
  if (kind == FailureKind::refused && driver_code < 0) return brickdrv::failure_of_driver_code(driver_code);
  brickdrv::FailureRecord record;
  record.kind = kind;
  record.driver_code = driver_code;
  return record;
}
