/*
 * Passes system commands from file and module objects to their device and keeps the lists of
 * handles open on the brick. Commands go through the shared tie, whose device pointer is checked
 * first because an object can outlive its device. A handle leaves its list before its close
 * command is sent, so a failed close does not leave it listed.
 */
#include "driver/device_objects.h"

#include <algorithm>
#include <cstring>

#include "driver/driver_codes.h"
#include "driver/driver_device.h"

namespace brickdrv {

namespace {

std::vector<uint8_t>& handles_of(DeviceObjects& objects, HandleKind kind) {
  return kind == HandleKind::kFile ? objects.file_handles : objects.module_handles;
}

}  // namespace

int object_command(const DeviceTie& tie, const wire::CommandBody& command, std::size_t reply_end,
                   ReplyTelegram& reply, DriverStatus& status) {
  if (!tie || !tie->device) {
    DRIVER_SET_STATUS(status, kNoDevice);
    return kNoDevice;
  }
  const int result = tie->device->system_command(command.bytes, command.length, reply, status);
  // Turning a short reply into an error here lets callers read fields up to reply_end without
  // checking the length themselves.
  if (result == 0 && reply.length < reply_end) {
    DRIVER_SET_STATUS(status, kShortReply);
    return kShortReply;
  }
  return result;
}

int object_command_no_reply(const DeviceTie& tie, const wire::CommandBody& command, DriverStatus& status) {
  if (!tie || !tie->device) {
    DRIVER_SET_STATUS(status, kNoDevice);
    return kNoDevice;
  }
  return tie->device->system_command_no_reply(command.bytes, command.length, status);
}

bool object_link_may_drop(const DeviceTie& tie) { return tie && tie->device && tie->device->link_may_drop(); }

void note_handle_open(DeviceObjects& objects, HandleKind kind, uint8_t handle) {
  handles_of(objects, kind).push_back(handle);
}

void forget_brick_handle(DeviceObjects& objects, HandleKind kind, uint8_t handle) {
  std::vector<uint8_t>& handles = handles_of(objects, kind);
  auto it = std::find(handles.begin(), handles.end(), handle);
  // A handle that is not listed is no error, and of equal ones only the first goes.
  if (it != handles.end()) handles.erase(it);
}

int close_brick_handle(const DeviceTie& tie, HandleKind kind, uint8_t handle, DriverStatus& status) {
  // After the device is gone its destructor has closed the handle already.
  if (!tie || !tie->device) {
    DRIVER_SET_STATUS(status, kNoDevice);
    return kNoDevice;
  }
  forget_brick_handle(*tie, kind, handle);
  const wire::CommandBody command =
      wire::handle_command_body(kind == HandleKind::kFile ? wire::kClose : wire::kCloseModuleHandle, handle);
  ReplyTelegram reply;
  return tie->device->system_command(command.bytes, command.length, reply, status);
}

// Zero and above count as an answer, and so do the 255 codes just below kBrickStatusBase; the base
// itself and the other negative codes do not.
bool brick_answered(int code) { return code >= 0 || (code < kBrickStatusBase && code >= kBrickStatusBase - 0xFF); }

bool fits_name_field(const char* name, bool wildcards_allowed) {
  if (!name) return false;
  // The bound keeps a name without a terminator from being read past the field size; its length
  // then exceeds kMaxNameChars and it is refused.
  const std::size_t length = strnlen(name, wire::kNameFieldBytes);
  if (length == 0 || length > wire::kMaxNameChars) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7E) return false;
    if (c == '*' && !wildcards_allowed) return false;
  }
  return true;
}

void copy_name_out(const std::string& name, char* buffer) {
  if (!buffer) return;
  // A longer name is cut here, which leaves room for the zero.
  const std::size_t n = std::min(name.size(), wire::kMaxNameChars);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
}

}  // namespace brickdrv
