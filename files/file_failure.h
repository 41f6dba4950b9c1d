// The failure kind (driver/failure_kind.h) of a result of files/: a
// FileResult, a FileIteratorResult or a ModuleResult. Each family numbers
// its failures apart, so the number and its family say which.
#pragma once

#include "driver/failure_kind.h"

enum class FilesFamily { file, file_iterator, module };

// The kind of result (0 or negative) of family; driver_code, when the caller
// has the driver's code of the same call (BrickFile::last_code), makes a
// driver failure more exact.
brickdrv::FailureRecord failure_of_files_result(FilesFamily family, int result, int32_t driver_code = 0);
