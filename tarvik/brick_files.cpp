// The files of the facade: whole-file upload and download, removal and
// listing, over the file handles of files/ and the driver's file objects
// they hold (which say why the brick refused).
#include <climits>
#include <string_view>

#include "driver/driver_device.h"
#include "driver/driver_file.h"
#include "driver/driver_file_search.h"
#include "files/brick_file.h"
#include "protocol/name_field.h"
#include "protocol/status_codes.h"
#include "tarvik/brick.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"

namespace tarvik {

namespace {

// A file handle on the brick, given back when it goes.
class FileOnBrick {
 public:
  FileOnBrick(BrickConnection& link, const std::string& name) : link_(link) {
    created_ = file_create(link, name.c_str(), file_) == kFileOk;
  }
  ~FileOnBrick() { file_destroy(link_, file_); }
  FileOnBrick(const FileOnBrick&) = delete;
  FileOnBrick& operator=(const FileOnBrick&) = delete;

  // Why the handle could not be made: no brick, or a name the brick cannot hold.
  Result<void> made() const {
    if (created_) return {};
    if (link_.device == nullptr) return impl::error_of_code(brickdrv::kNoDevice);
    return impl::refused("not a file name the brick holds (1 to 19 characters)");
  }
  brickdrv::DriverFile& driver() { return *file_.driver_file; }

 private:
  BrickConnection& link_;
  BrickFile file_ = file_init();
  bool created_ = false;
};

Result<void> outcome_of(const DriverStatus& status) {
  if (status_fatal(status)) return impl::error_of_code(status.code);
  return {};
}

// Programs, images and the like run or show from flash, so they are written
// in one piece.
bool written_contiguously(std::string_view name) {
  for (std::string_view extension : {".rxe", ".ric", ".rtm", ".sys"})
    if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension) return true;
  return false;
}

bool is_brick_status(int32_t code, uint8_t status) { return code == brickdrv::brick_status_code(status); }

}  // namespace

Result<void> Brick::upload(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return impl::refused("more bytes than a file holds");
  FileOnBrick file(state_->link, file_name);
  if (auto failed = file.made(); !failed) return failed;
  DriverStatus status;
  file.driver().remove(status);  // a file of that name is replaced; none there is fine
  if (status_fatal(status) && !is_brick_status(status.code, wire::kFileNotFound)) return outcome_of(status);
  status = DriverStatus{};
  const auto size = static_cast<uint32_t>(bytes.size());
  if (written_contiguously(file_name))
    file.driver().open_for_linear_write(size, status);
  else
    file.driver().open_for_write(size, status);
  if (status_fatal(status)) return outcome_of(status);
  file.driver().write(bytes.data(), static_cast<int32_t>(bytes.size()), status);
  DriverStatus closed;
  file.driver().close(closed);
  if (status_fatal(status)) return outcome_of(status);
  return outcome_of(closed);
}

Result<std::vector<uint8_t>> Brick::download(const std::string& file_name) {
  FileOnBrick file(state_->link, file_name);
  if (auto failed = file.made(); !failed) return failed.error();
  DriverStatus status;
  file.driver().open_for_read(status);
  if (status_fatal(status)) return outcome_of(status).error();
  std::vector<uint8_t> bytes(file.driver().get_size(status));
  if (status_ok(status) && !bytes.empty())
    file.driver().read(bytes.data(), static_cast<int32_t>(bytes.size()), status);
  DriverStatus closed;
  file.driver().close(closed);
  if (status_fatal(status)) return outcome_of(status).error();
  return bytes;
}

Result<void> Brick::remove(const std::string& file_name) {
  FileOnBrick file(state_->link, file_name);
  if (auto failed = file.made(); !failed) return failed;
  DriverStatus status;
  file.driver().remove(status);
  return outcome_of(status);
}

Result<std::vector<FileEntry>> Brick::files(const std::string& pattern) {
  if (state_->link.device == nullptr) return impl::error_of_code(brickdrv::kNoDevice);
  std::vector<FileEntry> entries;
  DriverStatus status;
  brickdrv::DriverFileSearch* search = state_->link.device->create_file_search(pattern.c_str(), status);
  if (status_fatal(status)) {
    if (is_brick_status(status.code, wire::kFileNotFound)) return entries;  // nothing matches
    return outcome_of(status).error();
  }
  for (;;) {
    char name[wire::kNameFieldBytes] = {};
    search->get_name(name, status);
    if (status_fatal(status)) break;
    const uint32_t size = search->get_size(status);
    if (status_fatal(status)) break;
    entries.push_back(FileEntry{name, size});
    search->advance(status);
    if (status_fatal(status)) break;
  }
  brickdrv::DriverDevice::destroy_file_search(search);
  // The search ends with the brick's "file not found" past its last match.
  if (!is_brick_status(status.code, wire::kFileNotFound) && status.code != brickdrv::kSearchExhausted)
    return outcome_of(status).error();
  return entries;
}

}  // namespace tarvik
