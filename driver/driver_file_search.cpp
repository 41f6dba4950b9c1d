#include "driver/driver_file_search.h"

#include "driver/driver_codes.h"
#include "driver/driver_file.h"

namespace brickdrv {

DriverFileSearch::DriverFileSearch(DeviceTie tie, uint8_t handle, std::string name, uint32_t size)
    : tie_(std::move(tie)), handle_(handle), name_(std::move(name)), size_(size) {}

DriverFileSearch::~DriverFileSearch() {
  if (!handle_open_) return;
  DriverStatus ignored;
  close_brick_handle(tie_, HandleKind::kFile, handle_, ignored);
}

DriverFile* DriverFileSearch::get_file(DriverStatus& status) {
  if (exhausted_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return nullptr;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return new DriverFile(tie_, name_);
}

void DriverFileSearch::advance(DriverStatus& status) {
  if (exhausted_ || !handle_open_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return;
  }
  ReplyTelegram reply;
  const int result = object_command(tie_, wire::handle_command_body(wire::kFindNext, handle_),
                                    wire::find_reply::kLength, reply, status);
  if (result == 0) {
    wire::FoundFile found = wire::get_found_file(reply.piece());
    name_ = std::move(found.name);
    size_ = found.size;
    return;
  }
  // The brick closes the handle of a search it has no more answers for.
  if (brick_answered(result) && tie_) {
    forget_brick_handle(*tie_, HandleKind::kFile, handle_);
    handle_open_ = false;
  }
  exhausted_ = true;
}

void DriverFileSearch::get_name(char* name, DriverStatus& status) {
  if (exhausted_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return;
  }
  DRIVER_SET_STATUS(status, tie_ && tie_->device ? kDriverOk : kNoDevice);
  if (status.code == kDriverOk) copy_name_out(name_, name);
}

uint32_t DriverFileSearch::get_size(DriverStatus& status) {
  if (exhausted_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return 0;
  }
  DRIVER_SET_STATUS(status, tie_ && tie_->device ? kDriverOk : kNoDevice);
  return size_;
}

}  // namespace brickdrv
