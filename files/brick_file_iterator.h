// A handle on one search through the brick's files, through the driver's file
// search object. Results: 0 or a fixed negative code (FileIteratorResult).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/brick_file.h"
#include "files/search_iterator.h"

using brickdrv::DriverFileSearch;

// A plain value; copies refer to the same search.
using BrickFileIterator = SearchIterator<DriverFileSearch>;

// One number for each kind of failure, so a number alone says which.
enum FileIteratorResult : int {
  kIterOk = 0,
  kIterFailed = -1,        // iter_size, iter_file: the driver failed
  kIterBadType = -5,       // iter_create_files_by_type: index above 4
  kIterStartFailed = -2,   // iter_create_files(_by_type): the driver failed to start the search
  kIterNoSearch = -3,      // the handle has no driver search object
  kIterAtEnd = -4,         // iter_advance: the driver failed (the end of the search)
};

bool iter_is_valid(const BrickFileIterator& iterator);
// The current file's name (at most 19 characters), owned by the caller; none
// without a search or when the driver fails.
std::optional<std::string> iter_name(BrickFileIterator& iterator);
int32_t iter_size(BrickFileIterator& iterator);  // the size, kIterFailed or kIterNoSearch
// A closed handle on the current file, independent of the search; the caller
// releases it with link_destroy_file. On failure file is left alone.
int iter_file(BrickFileIterator& iterator, BrickFile& file);
int iter_advance(BrickFileIterator& iterator);

BrickFileIterator link_create_file_iterator(BrickConnection& link, const char* pattern, bool& failed);
// Gives the search back and empties the handle; an empty one makes no driver call.
void link_destroy_file_iterator(BrickConnection& link, BrickFileIterator& iterator);

int iter_create_files(BrickConnection& link, const char* pattern, BrickFileIterator& iterator);
// 0 "*.*", 1 "*.rxe", 2 "*.rso", 3 "*.ric", 4 "*.rdt"; above 4: kIterBadType, iterator untouched.
int iter_create_files_by_type(BrickConnection& link, uint32_t index, BrickFileIterator& iterator);
void iter_destroy_files(BrickConnection& link, BrickFileIterator& iterator);
