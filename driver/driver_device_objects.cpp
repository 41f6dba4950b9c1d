// The device's side of files and modules: it makes the objects and, when it
// goes first, closes what they hold on the brick and cuts them loose.
#include "driver/device_objects.h"
#include "driver/driver_context.h"
#include "driver/driver_device.h"
#include "driver/driver_file.h"
#include "driver/driver_file_search.h"
#include "driver/driver_module.h"
#include "driver/driver_module_search.h"

namespace brickdrv {

// Makes the shared record on first use and points it back at this device. The create functions
// call it before passing objects_ on, because until then objects_ is null and a new object would
// get an empty tie.
DeviceObjects& DriverDevice::objects() {
  if (!objects_) {
    objects_ = std::make_shared<DeviceObjects>();
    objects_->device = this;
  }
  return *objects_;
}

DriverDevice::~DriverDevice() {
  // Has to run in the destructor's body: the closes go out through link_, and members are
  // destroyed only after the body ends.
  close_objects();
  if (context_ && !place_key_.empty()) context_->forget_open_place(place_key_);
}

void DriverDevice::close_objects() {
  if (!objects_) return;
  DriverStatus ignored;
  const auto close_all = [&](const std::vector<uint8_t>& handles, uint8_t opcode) {
    for (uint8_t handle : handles) {
      // Checked before each handle, so a link that drops midway ends the sending at once. The
      // return leaves only the lambda; the lists are still cleared and the objects detached below.
      if (link_gone()) return;
      const wire::CommandBody command = wire::handle_command_body(opcode, handle);
      ReplyTelegram reply;
      system_command(command.bytes, command.length, reply, ignored);
    }
  };
  close_all(objects_->file_handles, wire::kClose);
  close_all(objects_->module_handles, wire::kCloseModuleHandle);
  objects_->file_handles.clear();
  objects_->module_handles.clear();
  // Objects that outlive the device share this record through their tie, and the null here is how
  // they learn that it is gone.
  objects_->device = nullptr;
}

DriverFile* DriverDevice::create_file(const char* name, DriverStatus& status) {
  if (!fits_name_field(name, false)) {
    DRIVER_SET_STATUS(status, kBadArgument);
    return nullptr;
  }
  objects();
  DRIVER_SET_STATUS(status, kDriverOk);
  return new DriverFile(objects_, name);
}

// The file's destructor closes a handle it still holds through its own tie, so no device is needed
// here.
void DriverDevice::destroy_file(DriverFile* file) { delete file; }

DriverFileSearch* DriverDevice::create_file_search(const char* pattern, DriverStatus& status) {
  objects();
  return start_brick_search<DriverFileSearch>(objects_, pattern, status);
}

void DriverDevice::destroy_file_search(DriverFileSearch* search) { delete search; }

// The two size arguments are unnamed and ignored; the sizes come from the brick's reply.
DriverModule* DriverDevice::create_module(const char* name, uint32_t module_id, uint32_t, uint32_t,
                                          DriverStatus& status) {
  if (!fits_name_field(name, false)) {
    DRIVER_SET_STATUS(status, kBadArgument);
    return nullptr;
  }
  objects();
  ReplyTelegram reply;
  const int result = object_command(objects_, wire::file_name_command(wire::kRequestFirstModule, name),
                                    wire::module_reply::kLength, reply, status);
  // A module found leaves its search handle open on the brick.
  if (reply.length > wire::module_reply::kHandle.at && reply.status() == wire::kSuccess) {
    // Done before result is looked at, so a reply with a success status gets its handle closed
    // even when the lookup counts as failed. The close reports into ignored, which leaves the
    // lookup's outcome in status.
    const auto handle = static_cast<uint8_t>(wire::get(reply.piece(), wire::module_reply::kHandle));
    note_handle_open(*objects_, HandleKind::kModule, handle);
    DriverStatus ignored;
    close_brick_handle(objects_, HandleKind::kModule, handle, ignored);
  }
  if (result < 0) return nullptr;
  ModuleFacts facts = module_facts_from_reply(reply);
  // An id of 0 accepts whatever carries the name: with 7 on the brick, 0 and 7 pass, while 5 fails
  // as module not found.
  if (module_id != 0 && module_id != facts.id) {
    DRIVER_SET_STATUS(status, brick_status_code(wire::kModuleNotFound));
    return nullptr;
  }
  return new DriverModule(objects_, std::move(facts));
}

void DriverDevice::destroy_module(DriverModule* module) { delete module; }

DriverModuleSearch* DriverDevice::create_module_search(const char* pattern, DriverStatus& status) {
  objects();
  return start_brick_search<DriverModuleSearch>(objects_, pattern, status);
}

void DriverDevice::destroy_module_search(DriverModuleSearch* search) { delete search; }

}  // namespace brickdrv
