// The driver's file, search and module objects on whatever a brick answers:
// no buffer is written past, a count moved is never more than asked for, and
// every object can be destroyed (before or after its device) without a leak
// or a second close.
// Input: a series of operations, each a byte naming it; every telegram the
// driver sends is answered from the input: a control byte (0: no answer;
// 0x80 and up: a raw reply of the low six bits' length; otherwise a reply
// echoing the opcode, then that many bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "driver/driver_device.h"
#include "driver/driver_file.h"
#include "driver/driver_file_search.h"
#include "driver/driver_module.h"
#include "driver/driver_module_search.h"
#include "driver/memory_transport.h"
#include "protocol/wire_constants.h"

namespace {

std::vector<uint8_t> answer(FuzzInput& input, const uint8_t* telegram, std::size_t length) {
  const uint8_t control = input.next();
  std::vector<uint8_t> reply;
  if (control == 0) return reply;
  if (!(control & 0x80)) {
    reply.push_back(wire::kReply);
    reply.push_back(length > 1 ? telegram[1] : 0);
  }
  for (unsigned n = control & 0x3F; n > 0 && input.left > 0; --n) reply.push_back(input.next());
  return reply;
}

const char* const kNames[] = {"a.rxe", "*.*", "b.txt", "*.mod", "Output.mod", "Sound.mod", "c.log", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  auto script = std::make_shared<brickdrv::MemoryScript>();
  script->answer = [&input](const uint8_t* telegram, std::size_t length) {
    return answer(input, telegram, length);
  };
  auto* device = new brickdrv::DriverDevice(
      std::make_unique<brickdrv::MemoryTransport>(script, brickdrv::MemoryRules{.reply_timeout_ms = 0}),
      "FUZZ::NXT::0");
  brickdrv::DriverFile* file = nullptr;
  brickdrv::DriverFileSearch* files = nullptr;
  brickdrv::DriverModule* module = nullptr;
  brickdrv::DriverModuleSearch* modules = nullptr;
  brickdrv::DriverStatus status;

  for (unsigned steps = 0; input.left > 0 && steps < 200; ++steps) {
    const uint8_t op = input.next();
    const char* name = kNames[(op >> 4) & 7];
    const int32_t count = static_cast<int32_t>(input.next()) * ((op & 0x80) ? 5 : 1);
    std::vector<uint8_t> buffer(static_cast<std::size_t>(count) + 1, 0x5A);
    char text[wire::kNameFieldBytes];
    switch (op & 0x0F) {
      case 0:
        brickdrv::DriverDevice::destroy_file(file);
        file = device ? device->create_file(name, status) : nullptr;
        break;
      case 1:
        if (file) file->open_for_read(status);
        break;
      case 2:
        if (file) file->open_for_write(static_cast<uint32_t>(count), status);
        break;
      case 3:
        if (file) file->open_for_data_append(status);
        break;
      case 4:
        if (file && file->read(buffer.data(), count, status) > static_cast<uint32_t>(count)) std::abort();
        break;
      case 5:
        if (file && file->write(buffer.data(), count, status) > static_cast<uint32_t>(count)) std::abort();
        break;
      case 6:
        if (file) file->close(status);
        if (file) file->get_size(status);
        break;
      case 7:
        brickdrv::DriverDevice::destroy_file_search(files);
        files = device ? device->create_file_search(name, status) : nullptr;
        break;
      case 8:
        if (files) files->advance(status);
        if (files) files->get_name(text, status);
        break;
      case 9:
        if (files) {
          brickdrv::DriverDevice::destroy_file(file);
          file = files->get_file(status);
        }
        break;
      case 10:
        brickdrv::DriverDevice::destroy_module_search(modules);
        modules = device ? device->create_module_search(name, status) : nullptr;
        break;
      case 11:
        if (modules) modules->advance(status);
        if (modules) {
          brickdrv::DriverDevice::destroy_module(module);
          module = modules->get_module(status);
        }
        break;
      case 12:
        brickdrv::DriverDevice::destroy_module(module);
        module = device ? device->create_module(name, 0, 0, 0, status) : nullptr;
        break;
      case 13:
        if (module && module->read_io_map(op, static_cast<uint32_t>(count), buffer.data(), status) >
                          static_cast<uint32_t>(count))
          std::abort();
        break;
      case 14:
        if (module && module->write_io_map(op, static_cast<uint32_t>(count), buffer.data(), status) >
                          static_cast<uint32_t>(count))
          std::abort();
        break;
      default:
        // The device goes first: its objects live on, detached.
        brickdrv::DriverDevice::destroy_device(device);
        device = nullptr;
        break;
    }
    if (buffer.back() != 0x5A) std::abort();
  }
  brickdrv::DriverDevice::destroy_device(device);
  brickdrv::DriverDevice::destroy_file(file);
  brickdrv::DriverDevice::destroy_file_search(files);
  brickdrv::DriverDevice::destroy_module(module);
  brickdrv::DriverDevice::destroy_module_search(modules);
  return 0;
}
