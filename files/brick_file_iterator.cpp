/*
 * Puts the fixed FileIteratorResult numbers on top of the shared search calls, which speak in
 * driver codes. A search is started by pattern or type index, read and advanced through its
 * handle, then given back once. The queries test for a driver search first, because the shared
 * calls dereference it unchecked.
 */
#include "files/brick_file_iterator.h"

namespace {

// The position is the type index callers pass, so reordering changes what existing callers search
// for.
constexpr const char* kPatternsByType[] = {"*.*", "*.rxe", "*.rso", "*.ric", "*.rdt"};

}  // namespace

bool iter_is_valid(const BrickFileIterator& iterator) { return iterator.driver_iterator != nullptr; }

std::optional<std::string> iter_name(BrickFileIterator& iterator) {
  std::string name;
  if (!iterator.driver_iterator || search_name(iterator, name) != 0) return std::nullopt;
  return name;
}

int32_t iter_size(BrickFileIterator& iterator) {
  if (!iterator.driver_iterator) return kIterNoSearch;
  DriverStatus status;
  const uint32_t size = iterator.driver_iterator->get_size(status);
  return status_ok(status) ? static_cast<int32_t>(size) : kIterFailed;
}

int iter_file(BrickFileIterator& iterator, BrickFile& file) {
  if (!iterator.driver_iterator) return kIterNoSearch;
  DriverFile* driver_file = search_current(iterator);
  if (!driver_file) return kIterFailed;
  file = file_from_driver(driver_file);
  return kIterOk;
}

int iter_advance(BrickFileIterator& iterator) {
  if (!iterator.driver_iterator) return kIterNoSearch;
  // The driver's code is dropped here: a failure of another sort also reads as the end, and
  // last_code keeps its value from the start.
  return search_advance(iterator) == 0 ? kIterOk : kIterAtEnd;
}

BrickFileIterator link_create_file_iterator(BrickConnection& link, const char* pattern, bool& failed) {
  BrickFileIterator iterator;
  failed = search_start(link, pattern, iterator) != 0;
  return iterator;
}

void link_destroy_file_iterator(BrickConnection&, BrickFileIterator& iterator) { search_release(iterator); }

int iter_create_files(BrickConnection& link, const char* pattern, BrickFileIterator& iterator) {
  bool failed = true;
  // Overwrites the handle without releasing it, so a search it still holds must be destroyed
  // first. After a failed start it is empty, with the driver's code in last_code.
  iterator = link_create_file_iterator(link, pattern, failed);
  return failed ? kIterStartFailed : kIterOk;
}

int iter_create_files_by_type(BrickConnection& link, uint32_t index, BrickFileIterator& iterator) {
  // Five patterns, so 4 passes and 5 is turned away before the link is used.
  if (index >= std::size(kPatternsByType)) return kIterBadType;
  return iter_create_files(link, kPatternsByType[index], iterator);
}

void iter_destroy_files(BrickConnection& link, BrickFileIterator& iterator) {
  link_destroy_file_iterator(link, iterator);
}
