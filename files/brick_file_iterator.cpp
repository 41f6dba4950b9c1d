#include "files/brick_file_iterator.h"

#include "driver/driver_device.h"
#include "driver/driver_file.h"

namespace {

constexpr const char* kPatternsByType[] = {"*.*", "*.rxe", "*.rso", "*.ric", "*.rdt"};

}  // namespace

bool iter_is_valid(const BrickFileIterator& iterator) { return iterator.driver_iterator != nullptr; }

std::optional<std::string> iter_name(BrickFileIterator& iterator) {
  if (!iterator.driver_iterator) return std::nullopt;
  char name[20] = {};
  DriverStatus status;
  iterator.driver_iterator->get_name(name, status);
  if (status_fatal(status)) return std::nullopt;
  return std::string(name);
}

int32_t iter_size(BrickFileIterator& iterator) {
  if (!iterator.driver_iterator) return -3;
  DriverStatus status;
  const uint32_t size = iterator.driver_iterator->get_size(status);
  return status_ok(status) ? static_cast<int32_t>(size) : -1;
}

int iter_file(BrickFileIterator& iterator, BrickFile& file) {
  if (!iterator.driver_iterator) return -3;
  DriverStatus status;
  DriverFile* driver_file = iterator.driver_iterator->get_file(status);
  if (status_fatal(status)) return -1;
  file = file_from_driver(driver_file);
  return 0;
}

int iter_advance(BrickFileIterator& iterator) {
  if (!iterator.driver_iterator) return -3;
  DriverStatus status;
  iterator.driver_iterator->advance(status);
  return status_ok(status) ? 0 : -4;
}

BrickFileIterator link_create_file_iterator(BrickConnection& link, const char* pattern, bool& failed) {
  failed = true;
  BrickFileIterator iterator;
  iterator.last_code = brickdrv::kNoDevice;
  if (!link.device) return iterator;
  DriverStatus status;
  DriverFileSearch* search = link.device->create_file_search(pattern, status);
  iterator.last_code = status.code;
  if (status_ok(status)) {
    iterator.driver_iterator = search;
    failed = false;
  }
  return iterator;
}

void link_destroy_file_iterator(BrickConnection&, BrickFileIterator& iterator) {
  if (iterator.driver_iterator) DriverDevice::destroy_file_search(iterator.driver_iterator);
  iterator = BrickFileIterator{};
}

int iter_create_files(BrickConnection& link, const char* pattern, BrickFileIterator& iterator) {
  bool failed = true;
  iterator = link_create_file_iterator(link, pattern, failed);
  return failed ? -2 : 0;
}

int iter_create_files_by_type(BrickConnection& link, uint32_t index, BrickFileIterator& iterator) {
  if (index >= std::size(kPatternsByType)) return -1;
  return iter_create_files(link, kPatternsByType[index], iterator);
}

void iter_destroy_files(BrickConnection& link, BrickFileIterator& iterator) {
  link_destroy_file_iterator(link, iterator);
}
