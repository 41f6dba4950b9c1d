/// \file
/// Files and firmware modules on the brick. A `BrickFile` (from
/// `file_create`) is opened with `file_open` in a `BrickFileMode`, read and
/// written with `file_read` and `file_write`, closed with `file_close`,
/// removed with `file_remove` and given back with `file_destroy`;
/// `iter_create_files` walks the files matching a pattern. `BrickModule` and
/// `BrickModuleIterator` do the same for modules and their I/O maps. Results
/// are the fixed numbers of `FileResult`, `FileIteratorResult` and
/// `ModuleResult`.
#pragma once

#include "files/brick_file.h"
#include "files/brick_file_iterator.h"
#include "files/brick_module.h"
#include "files/brick_module_iterator.h"
#include "tarvik/simulated_brick.h"
