// A search on the brick by a name pattern, standing on one match at a time.
// Files and modules search alike; a kind says what differs: the opcodes, the
// handle kind, what a match holds and the object made for it.
//
// A kind provides:
//   Match, Object                      what a reply holds; what get_* hands out
//   kFirst, kNext, kReplyEnd, kHandles the opcodes, the reply's length, the handle kind
//   Match match_from_reply(reply), Object* make_object(tie, match)
#pragma once

#include <cstdint>

#include "driver/device_objects.h"
#include "driver/driver_codes.h"

namespace brickdrv {

template <class Kind>
class BrickSearch {
 public:
  using Match = typename Kind::Match;
  using Object = typename Kind::Object;

  BrickSearch(DeviceTie tie, uint8_t handle, Match first)
      : tie_(std::move(tie)), handle_(handle), current_(std::move(first)) {}
  ~BrickSearch() {  // closes the search handle unless the brick closed it
    if (!handle_open_) return;
    DriverStatus ignored;
    close_brick_handle(tie_, Kind::kHandles, handle_, ignored);
  }
  BrickSearch(const BrickSearch&) = delete;
  BrickSearch& operator=(const BrickSearch&) = delete;

  // Moves to the next match. Past the last one it fails with the brick's
  // "not found", and the brick closes the handle.
  void advance(DriverStatus& status) {
    if (exhausted_ || !handle_open_) {
      DRIVER_SET_STATUS(status, kSearchExhausted);
      return;
    }
    ReplyTelegram reply;
    const int result =
        object_command(tie_, wire::handle_command_body(Kind::kNext, handle_), Kind::kReplyEnd, reply, status);
    if (result == 0) {
      current_ = Kind::match_from_reply(reply);
      return;
    }
    // The brick closes the handle of a search it has no more answers for.
    if (brick_answered(result) && tie_) {
      forget_brick_handle(*tie_, Kind::kHandles, handle_);
      handle_open_ = false;
    }
    exhausted_ = true;
  }

  // Once the search ran out: kSearchExhausted, the buffer unchanged.
  void get_name(char* name, DriverStatus& status) {
    if (current_readable(status)) copy_name_out(current_.name, name);
  }

 protected:
  // A new object for the current match, the caller's to destroy; it lives on
  // independently of the search.
  Object* object_for_current(DriverStatus& status) {
    if (exhausted_) {
      DRIVER_SET_STATUS(status, kSearchExhausted);
      return nullptr;
    }
    DRIVER_SET_STATUS(status, kDriverOk);
    return Kind::make_object(tie_, current_);
  }

  // False, and why in status, once the search ran out or its device is gone.
  bool current_readable(DriverStatus& status) {
    if (exhausted_) {
      DRIVER_SET_STATUS(status, kSearchExhausted);
      return false;
    }
    DRIVER_SET_STATUS(status, tie_ && tie_->device ? kDriverOk : kNoDevice);
    return status.code == kDriverOk;
  }

  const Match& current() const { return current_; }

 private:
  DeviceTie tie_;
  uint8_t handle_;
  bool handle_open_ = true;
  bool exhausted_ = false;
  Match current_;
};

// The first request of a search (FIND FIRST, REQUEST FIRST MODULE): the new
// search on its first match, or null and why in status.
template <class Search>
Search* start_brick_search(const DeviceTie& tie, const char* pattern, DriverStatus& status) {
  using Kind = typename Search::Kind;
  if (!fits_name_field(pattern, true)) {
    DRIVER_SET_STATUS(status, kBadArgument);
    return nullptr;
  }
  ReplyTelegram reply;
  if (object_command(tie, wire::file_name_command(Kind::kFirst, pattern), Kind::kReplyEnd, reply, status) < 0)
    return nullptr;
  // Files and modules alike: the handle opens the reply.
  static_assert(wire::find_reply::kHandle.at == wire::module_reply::kHandle.at);
  const auto handle = static_cast<uint8_t>(wire::get(reply.piece(), wire::find_reply::kHandle));
  note_handle_open(*tie, Kind::kHandles, handle);
  return new Search(tie, handle, Kind::match_from_reply(reply));
}

}  // namespace brickdrv
