// What a device shares with the file and module objects it handed out: a way
// back to the device while it lives, and the brick handles they hold, so the
// device can close them when it goes first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/driver_status.h"
#include "driver/telegram_exchange.h"
#include "protocol/system_layouts.h"

namespace brickdrv {

class DriverDevice;

enum class HandleKind { kFile, kModule };  // closed with CLOSE or CLOSE MODULE HANDLE

struct DeviceObjects {
  DriverDevice* device = nullptr;  // null once the device is destroyed
  std::vector<uint8_t> file_handles;
  std::vector<uint8_t> module_handles;
};

using DeviceTie = std::shared_ptr<DeviceObjects>;

// One system command on behalf of an object: kNoDevice once the device is
// gone. Checks that the reply holds at least reply_end bytes (kShortReply).
// Returns 0 or a negative code, also written to status.
int object_command(const DeviceTie& tie, const wire::CommandBody& command, std::size_t reply_end,
                   ReplyTelegram& reply, DriverStatus& status);

// The same without a reply asked (the brick answers nothing, so a refusal
// shows only in a later reply). Returns 0 or a negative link code.
int object_command_no_reply(const DeviceTie& tie, const wire::CommandBody& command, DriverStatus& status);

// True when the device's link can lose a telegram (DriverDevice::link_may_drop).
bool object_link_may_drop(const DeviceTie& tie);

void note_handle_open(DeviceObjects& objects, HandleKind kind, uint8_t handle);

// Closes a handle the brick gave and forgets it, whatever the brick answers:
// a handle the brick no longer knows must not be closed again later, when the
// brick may have given its number to someone else. Returns 0 or a negative code.
int close_brick_handle(const DeviceTie& tie, HandleKind kind, uint8_t handle, DriverStatus& status);

// Forgets a handle the brick closed by itself (a search that ran out).
void forget_brick_handle(DeviceObjects& objects, HandleKind kind, uint8_t handle);

// True when the code is the brick's own answer rather than a link failure.
bool brick_answered(int code);

// Name fields carry at most wire::kMaxNameChars characters; an empty name or
// one with a character that no file name holds is refused before it reaches
// the brick.
bool fits_name_field(const char* name, bool wildcards_allowed);

// The text into a caller buffer of wire::kNameFieldBytes (at most
// wire::kMaxNameChars characters and a zero).
void copy_name_out(const std::string& name, char* buffer);

}  // namespace brickdrv
