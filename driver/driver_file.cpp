#include "driver/driver_file.h"

#include <algorithm>
#include <cstring>

#include "driver/driver_codes.h"

namespace brickdrv {

namespace {

// The checks before a read or write; false (and why, in status) when it
// cannot start.
bool transfer_can_start(const DeviceTie& tie, int32_t count, const void* buffer, bool open_for_it,
                        DriverStatus& status) {
  if (count < 0 || (count > 0 && !buffer)) {
    DRIVER_SET_STATUS(status, kBadArgument);
    return false;
  }
  if (!open_for_it) {
    DRIVER_SET_STATUS(status, tie && tie->device ? kNotOpen : kNoDevice);
    return false;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return true;
}

}  // namespace

DriverFile::DriverFile(DeviceTie tie, std::string name) : tie_(std::move(tie)), name_(std::move(name)) {}

DriverFile::~DriverFile() { drop_handle(); }

void DriverFile::drop_handle() {
  if (mode_ == Mode::kClosed) return;
  DriverStatus ignored;
  close_brick_handle(tie_, HandleKind::kFile, handle_, ignored);
  mode_ = Mode::kClosed;
}

void DriverFile::get_name(char* name) const { copy_name_out(name_, name); }

uint32_t DriverFile::get_size(DriverStatus& status) {
  if (mode_ == Mode::kRead || mode_ == Mode::kWrite) {
    DRIVER_SET_STATUS(status, tie_ && tie_->device ? kDriverOk : kNoDevice);
    return open_size_;
  }
  // FIND FIRST with the whole name tells the size without opening the file.
  ReplyTelegram reply;
  const int result =
      object_command(tie_, wire::file_name_command(wire::kFindFirst, name_), wire::find_reply::kLength, reply, status);
  // A successful FIND FIRST leaves its handle open on the brick.
  if (reply.length > wire::find_reply::kHandle.at && reply.status() == wire::kSuccess) {
    DriverStatus ignored;
    close_brick_handle(tie_, HandleKind::kFile, static_cast<uint8_t>(wire::get(reply.piece(), wire::find_reply::kHandle)),
                       ignored);
  }
  if (result < 0) return 0;
  return wire::get(reply.piece(), wire::find_reply::kSize);
}

uint32_t DriverFile::get_available_size(DriverStatus& status) {
  if (mode_ == Mode::kWrite || mode_ == Mode::kAppend) {
    DRIVER_SET_STATUS(status, tie_ && tie_->device ? kDriverOk : kNoDevice);
    return open_size_ > written_ ? open_size_ - written_ : 0;
  }
  return get_size(status);
}

void DriverFile::open_with(const wire::CommandBody& command, Mode mode, uint32_t size, DriverStatus& status) {
  drop_handle();
  // OPEN READ answers the file's size, OPEN APPEND DATA the room left.
  const uint8_t opcode = command.opcode();
  const bool size_answered = opcode == wire::kOpenRead || opcode == wire::kOpenAppendData;
  ReplyTelegram reply;
  if (object_command(tie_, command, wire::system_reply_length(opcode), reply, status) < 0) return;
  handle_ = static_cast<uint8_t>(wire::get(reply.piece(), wire::handle_reply::kHandle));
  note_handle_open(*tie_, HandleKind::kFile, handle_);
  mode_ = mode;
  written_ = 0;
  open_size_ = size_answered ? wire::get(reply.piece(), wire::open_reply::kSize) : size;
}

void DriverFile::open_for_read(DriverStatus& status) {
  open_with(wire::file_name_command(wire::kOpenRead, name_), Mode::kRead, 0, status);
}

void DriverFile::open_for_write(uint32_t size, DriverStatus& status) {
  open_with(wire::file_name_size_command(wire::kOpenWrite, name_, size), Mode::kWrite, size, status);
}

void DriverFile::open_for_linear_write(uint32_t size, DriverStatus& status) {
  open_with(wire::file_name_size_command(wire::kOpenWriteLinear, name_, size), Mode::kWrite, size, status);
}

void DriverFile::open_for_data_write(uint32_t size, DriverStatus& status) {
  open_with(wire::file_name_size_command(wire::kOpenWriteData, name_, size), Mode::kWrite, size, status);
}

void DriverFile::open_for_data_append(DriverStatus& status) {
  open_with(wire::file_name_command(wire::kOpenAppendData, name_), Mode::kAppend, 0, status);
}

void DriverFile::close(DriverStatus& status) {
  if (mode_ == Mode::kClosed) {
    DRIVER_SET_STATUS(status, kNotOpen);
    return;
  }
  mode_ = Mode::kClosed;
  close_brick_handle(tie_, HandleKind::kFile, handle_, status);
}

uint32_t DriverFile::read(uint8_t* buffer, int32_t count, DriverStatus& status) {
  if (!transfer_can_start(tie_, count, buffer, mode_ == Mode::kRead, status)) return 0;
  uint32_t done = 0;
  const uint32_t total = static_cast<uint32_t>(count);
  while (done < total) {
    const auto asked = static_cast<uint16_t>(std::min<uint32_t>(total - done, wire::kMaxReadChunk));
    ReplyTelegram reply;
    const int result =
        object_command(tie_, wire::read_command_body(handle_, asked), wire::read_reply::kData, reply, status);
    // At the end of the file the brick still hands over what it had.
    if (reply.length >= wire::read_reply::kData && brick_answered(result)) {
      const std::size_t carried = reply.length - wire::read_reply::kData;
      const std::size_t got =
          std::min<std::size_t>({wire::get(reply.piece(), wire::read_reply::kCount), carried, asked});
      std::memcpy(buffer + done, reply.piece().at(wire::read_reply::kData), got);
      done += static_cast<uint32_t>(got);
      if (result == 0 && got < asked) {
        DRIVER_SET_STATUS(status, kTransferIncomplete);
        return done;
      }
    }
    if (result < 0) return done;
  }
  return done;
}

// The pieces of a write keep flowing: within the room the open left, they go
// in runs of kPiecesPerReply, all but the last of a run without a reply. The
// brick takes a handle's pieces in order, so the reply to a run's last piece,
// taken whole, vouches for the whole run. A run whose reply is a refusal (a
// handle the brick lost) leaves its bytes unconfirmed: only what earlier
// replies vouched for counts as moved. A piece that reaches past the room
// goes alone and asks for its reply, so a full file reports the brick's own
// count, to the byte. On a link that can lose a telegram (a paced radio
// link) a lost piece would leave a hole that no later reply shows, so there
// every piece asks for its reply; such a link spaces its telegrams by the
// brick's turn-around anyway, so nothing would be gained.
uint32_t DriverFile::write(const uint8_t* buffer, int32_t count, DriverStatus& status) {
  if (!transfer_can_start(tie_, count, buffer, mode_ == Mode::kWrite || mode_ == Mode::kAppend, status)) return 0;
  const std::size_t per_reply = object_link_may_drop(tie_) ? 1 : kPiecesPerReply;
  uint32_t done = 0;
  const uint32_t total = static_cast<uint32_t>(count);
  while (done < total) {
    const uint32_t room = open_size_ > written_ ? open_size_ - written_ : 0;
    uint32_t run_end = done;
    std::size_t pieces = 0;
    while (run_end < total && pieces < per_reply) {
      const uint32_t chunk = std::min<uint32_t>(total - run_end, wire::kMaxWriteChunk);
      if (run_end - done + chunk > room) break;
      run_end += chunk;
      ++pieces;
    }
    if (pieces == 0) {
      run_end = done + std::min<uint32_t>(total - done, wire::kMaxWriteChunk);
      pieces = 1;
    }
    // Every piece of a run but the last is a whole one.
    uint32_t at = done;
    for (; run_end - at > wire::kMaxWriteChunk; at += wire::kMaxWriteChunk) {
      const wire::CommandBody piece = wire::write_command_body(handle_, buffer + at, wire::kMaxWriteChunk);
      if (object_command_no_reply(tie_, piece, status) < 0) return done;
    }
    const std::size_t chunk = run_end - at;
    ReplyTelegram reply;
    const int result = object_command(tie_, wire::write_command_body(handle_, buffer + at, chunk),
                                      wire::write_reply::kLength, reply, status);
    if (reply.length < wire::write_reply::kLength || !brick_answered(result)) return done;
    if (result < 0 && pieces > 1) return done;  // the run's earlier pieces are unconfirmed
    const std::size_t moved = std::min<std::size_t>(wire::get(reply.piece(), wire::write_reply::kCount), chunk);
    written_ += static_cast<uint32_t>(at + moved - done);
    done = at + static_cast<uint32_t>(moved);
    if (result < 0) return done;
    if (moved < chunk) {
      DRIVER_SET_STATUS(status, kTransferIncomplete);
      return done;
    }
  }
  return done;
}

void DriverFile::remove(DriverStatus& status) {
  ReplyTelegram reply;
  // Only the status is read: a reply without the echoed name is enough.
  object_command(tie_, wire::file_name_command(wire::kDelete, name_), wire::kStatusOnlyReplyLength, reply, status);
}

}  // namespace brickdrv
