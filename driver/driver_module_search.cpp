/*
 * Walks the modules matching a brick-side search, holding one open handle and the facts of the
 * current match. get_module and get_name work from those stored facts, while advance asks the
 * brick for the next ones. Once an advance fails, exhausted_ stays set and all three report
 * kSearchExhausted.
 */
#include "driver/driver_module_search.h"

#include "driver/driver_codes.h"

namespace brickdrv {

DriverModuleSearch::DriverModuleSearch(DeviceTie tie, uint8_t handle, ModuleFacts current)
    : tie_(std::move(tie)), handle_(handle), current_(std::move(current)) {}

DriverModuleSearch::~DriverModuleSearch() {
  if (!handle_open_) return;
  // A destructor has no caller to report to, so the outcome of the close is dropped.
  DriverStatus ignored;
  close_brick_handle(tie_, HandleKind::kModule, handle_, ignored);
}

DriverModule* DriverModuleSearch::get_module(DriverStatus& status) {
  if (exhausted_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return nullptr;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return new DriverModule(tie_, current_);
}

void DriverModuleSearch::advance(DriverStatus& status) {
  if (exhausted_ || !handle_open_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return;
  }
  ReplyTelegram reply;
  const int result = object_command(tie_, wire::handle_command_body(wire::kRequestNextModule, handle_),
                                    wire::module_reply::kLength, reply, status);
  if (result == 0) {
    current_ = module_facts_from_reply(reply);
    return;
  }
  // The brick closes the handle of a search it has no more answers for.
  if (brick_answered(result) && tie_) {
    forget_brick_handle(*tie_, HandleKind::kModule, handle_);
    handle_open_ = false;
  }
  // Any failure ends the search, a link error included; in that case handle_open_ stays true and
  // the destructor still tries to close the handle.
  exhausted_ = true;
}

void DriverModuleSearch::get_name(char* name, DriverStatus& status) {
  if (exhausted_) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return;
  }
  DRIVER_SET_STATUS(status, tie_ && tie_->device ? kDriverOk : kNoDevice);
  if (status.code == kDriverOk) copy_name_out(current_.name, name);
}

}  // namespace brickdrv
