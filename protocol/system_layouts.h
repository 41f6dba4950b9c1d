// The system commands on files, modules and the brick itself: command
// fields, reply fields and lengths. Offsets count from the type byte (see
// telegram_fields.h); lengths count the whole telegram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "protocol/command_body.h"
#include "protocol/name_field.h"
#include "protocol/telegram_fields.h"
#include "protocol/wire_constants.h"

namespace wire {

// OPEN READ, OPEN APPEND DATA, DELETE, FIND FIRST, REQUEST FIRST MODULE:
// a file name or pattern.
namespace name_command {
inline constexpr Field kName{2, kNameFieldBytes};
inline constexpr std::size_t kLength = kName.end();
}  // namespace name_command

// OPEN WRITE, OPEN WRITE LINEAR, OPEN WRITE DATA: a file name and its size.
namespace name_size_command {
inline constexpr Field kName = name_command::kName;
inline constexpr Field kSize{22, 4};
inline constexpr std::size_t kLength = kSize.end();
}  // namespace name_size_command

// CLOSE, FIND NEXT, REQUEST NEXT MODULE, CLOSE MODULE HANDLE: a handle.
namespace handle_command {
inline constexpr Field kHandle{2, 1};
inline constexpr std::size_t kLength = kHandle.end();
}  // namespace handle_command

// Every file and module-search reply starts with the handle. OPEN WRITE,
// OPEN WRITE LINEAR, OPEN WRITE DATA, CLOSE and CLOSE MODULE HANDLE answer
// nothing more.
namespace handle_reply {
inline constexpr Field kHandle{3, 1};
inline constexpr std::size_t kLength = kHandle.end();
}  // namespace handle_reply

// OPEN READ reply: handle, file size; OPEN APPEND DATA: handle, room left.
namespace open_reply {
inline constexpr Field kHandle = handle_reply::kHandle;
inline constexpr Field kSize{4, 4};
inline constexpr std::size_t kLength = kSize.end();
}  // namespace open_reply

// READ: handle, bytes to read; reply: handle, bytes read, the data.
namespace read_command {
inline constexpr Field kHandle{2, 1};
inline constexpr Field kCount{3, 2};
inline constexpr std::size_t kLength = kCount.end();
}  // namespace read_command

namespace read_reply {
inline constexpr Field kHandle = handle_reply::kHandle;
inline constexpr Field kCount{4, 2};
inline constexpr std::size_t kData = kCount.end();  // data bytes from here to the end
inline constexpr std::size_t kMaxData = kMaxTelegram - kData;
}  // namespace read_reply

// WRITE: handle, the data; reply: handle, bytes written.
namespace write_command {
inline constexpr Field kHandle{2, 1};
inline constexpr std::size_t kData = kHandle.end();
inline constexpr std::size_t kMaxData = kMaxTelegram - kData;
}  // namespace write_command

namespace write_reply {
inline constexpr Field kHandle = handle_reply::kHandle;
inline constexpr Field kCount{4, 2};
inline constexpr std::size_t kLength = kCount.end();
}  // namespace write_reply

// DELETE reply: the file name.
namespace delete_reply {
inline constexpr Field kName{3, kNameFieldBytes};
inline constexpr std::size_t kLength = kName.end();
}  // namespace delete_reply

// FIND FIRST, FIND NEXT reply: handle, file name, file size.
namespace find_reply {
inline constexpr Field kHandle = handle_reply::kHandle;
inline constexpr Field kName{4, kNameFieldBytes};
inline constexpr Field kSize{24, 4};
inline constexpr std::size_t kLength = kSize.end();
}  // namespace find_reply

// GET FIRMWARE VERSION reply.
namespace firmware_reply {
inline constexpr Field kProtocolMinor{3, 1};
inline constexpr Field kProtocolMajor{4, 1};
inline constexpr Field kFirmwareMinor{5, 1};
inline constexpr Field kFirmwareMajor{6, 1};
inline constexpr std::size_t kLength = kFirmwareMajor.end();
}  // namespace firmware_reply

// REQUEST FIRST MODULE, REQUEST NEXT MODULE reply.
namespace module_reply {
inline constexpr Field kHandle = handle_reply::kHandle;
inline constexpr Field kName{4, kNameFieldBytes};
inline constexpr Field kId{24, 4};
inline constexpr Field kSize{28, 4};
inline constexpr Field kIoMapSize{32, 2};
inline constexpr std::size_t kLength = kIoMapSize.end();
}  // namespace module_reply

// READ IO MAP: module id, offset, bytes to read; WRITE IO MAP the same with
// the data after it. Replies: module id, bytes moved, and for a read the data.
namespace io_map_command {
inline constexpr Field kModuleId{2, 4};
inline constexpr Field kOffset{6, 2};
inline constexpr Field kCount{8, 2};
inline constexpr std::size_t kLength = kCount.end();  // READ IO MAP
inline constexpr std::size_t kData = kCount.end();    // WRITE IO MAP data
inline constexpr std::size_t kMaxData = kMaxTelegram - kData;
}  // namespace io_map_command

namespace io_map_reply {
inline constexpr Field kModuleId{3, 4};
inline constexpr Field kCount{7, 2};
inline constexpr std::size_t kLength = kCount.end();  // WRITE IO MAP
inline constexpr std::size_t kData = kCount.end();    // READ IO MAP data
inline constexpr std::size_t kMaxData = kMaxTelegram - kData;
}  // namespace io_map_reply

// SET BRICK NAME: the new name (15 characters and a zero byte).
namespace set_brick_name {
inline constexpr Field kName{2, kBrickNameLength + 1};
inline constexpr std::size_t kLength = kName.end();
}  // namespace set_brick_name

// GET DEVICE INFO reply: brick name (all 15 bytes may be characters),
// Bluetooth address (six bytes and one spare), signal strength, free flash.
namespace device_info_reply {
inline constexpr Field kName{3, kBrickNameLength};
inline constexpr Field kAddress{18, 6};
inline constexpr Field kAddressSpare{24, 1};
inline constexpr Field kSignal{25, 4};
inline constexpr Field kFreeFlash{29, 4};
inline constexpr std::size_t kLength = kFreeFlash.end();
}  // namespace device_info_reply

// GET FIRMWARE VERSION, GET DEVICE INFO: the opcode alone.
inline constexpr std::size_t kSystemOpcodeOnlyLength = kOpcodeField.end();

// Data bytes one telegram carries.
inline constexpr std::size_t kMaxReadChunk = read_reply::kMaxData;          // 58
inline constexpr std::size_t kMaxWriteChunk = write_command::kMaxData;      // 61
inline constexpr std::size_t kMaxIoMapReadChunk = io_map_reply::kMaxData;   // 55
inline constexpr std::size_t kMaxIoMapWriteChunk = io_map_command::kMaxData;  // 54

// The length of each system reply the brick sends before any data (READ and
// READ IO MAP add the bytes read); 0 for an opcode the system does not use.
constexpr std::size_t system_reply_length(uint8_t opcode) {
  switch (opcode) {
    case kOpenRead: case kOpenAppendData: return open_reply::kLength;
    case kOpenWrite: case kOpenWriteLinear: case kOpenWriteData: case kClose: case kCloseModuleHandle:
      return handle_reply::kLength;
    case kRead: return read_reply::kData;
    case kWrite: return write_reply::kLength;
    case kDelete: return delete_reply::kLength;
    case kFindFirst: case kFindNext: return find_reply::kLength;
    case kGetFirmwareVersion: return firmware_reply::kLength;
    case kRequestFirstModule: case kRequestNextModule: return module_reply::kLength;
    case kReadIoMap: return io_map_reply::kData;
    case kWriteIoMap: return io_map_reply::kLength;
    case kSetBrickName: return kStatusOnlyReplyLength;
    case kGetDeviceInfo: return device_info_reply::kLength;
    default: return 0;
  }
}

// ---- Records of the replies ---------------------------------------------------

struct FoundFile {
  uint8_t handle = 0;
  std::string name;
  uint32_t size = 0;
};

struct FoundModule {
  uint8_t handle = 0;
  std::string name;
  uint32_t id = 0;
  uint32_t size = 0;
  uint16_t io_map_size = 0;
};

struct FirmwareVersion {
  uint8_t protocol_major = 0, protocol_minor = 0, firmware_major = 0, firmware_minor = 0;
};

struct DeviceInfo {
  std::string name;
  uint8_t address[device_info_reply::kAddress.size] = {};
  uint8_t signal[device_info_reply::kSignal.size] = {};
  uint32_t free_flash = 0;
};

// ---- Encoders and decoders ---------------------------------------------------

inline CommandBody file_name_command(uint8_t opcode, std::string_view name) {
  CommandBody body = command_body(opcode, name_command::kLength);
  put_name(body.piece(), name_command::kName, name);
  return body;
}

inline CommandBody file_name_size_command(uint8_t opcode, std::string_view name, uint32_t size) {
  CommandBody body = command_body(opcode, name_size_command::kLength);
  put_name(body.piece(), name_size_command::kName, name);
  put(body.piece(), name_size_command::kSize, size);
  return body;
}

inline CommandBody handle_command_body(uint8_t opcode, uint8_t handle) {
  CommandBody body = command_body(opcode, handle_command::kLength);
  put(body.piece(), handle_command::kHandle, handle);
  return body;
}

inline CommandBody read_command_body(uint8_t handle, uint16_t count) {
  CommandBody body = command_body(kRead, read_command::kLength);
  put(body.piece(), read_command::kHandle, handle);
  put(body.piece(), read_command::kCount, count);
  return body;
}

// count at most kMaxWriteChunk.
inline CommandBody write_command_body(uint8_t handle, const uint8_t* data, std::size_t count) {
  CommandBody body = command_body(kWrite, write_command::kData + count);
  put(body.piece(), write_command::kHandle, handle);
  if (count > 0) std::memcpy(body.piece().at(write_command::kData), data, count);
  return body;
}

inline CommandBody read_io_map_command_body(uint32_t module_id, uint16_t offset, uint16_t count) {
  CommandBody body = command_body(kReadIoMap, io_map_command::kLength);
  put(body.piece(), io_map_command::kModuleId, module_id);
  put(body.piece(), io_map_command::kOffset, offset);
  put(body.piece(), io_map_command::kCount, count);
  return body;
}

// count at most kMaxIoMapWriteChunk.
inline CommandBody write_io_map_command_body(uint32_t module_id, uint16_t offset, const uint8_t* data,
                                             uint16_t count) {
  CommandBody body = read_io_map_command_body(module_id, offset, count);
  put(body.piece(), kOpcodeField, kWriteIoMap);
  body.length = piece_length(io_map_command::kData + count, kOpcodeOrigin);
  if (count > 0) std::memcpy(body.piece().at(io_map_command::kData), data, count);
  return body;
}

inline CommandBody set_brick_name_command(std::string_view name) {
  CommandBody body = command_body(kSetBrickName, set_brick_name::kLength);
  put_name(body.piece(), set_brick_name::kName, name);
  return body;
}

inline void put_found_file(Piece reply, const FoundFile& file) {
  put(reply, find_reply::kHandle, file.handle);
  put_name(reply, find_reply::kName, file.name);
  put(reply, find_reply::kSize, file.size);
}

inline FoundFile get_found_file(ConstPiece reply) {
  return {static_cast<uint8_t>(get(reply, find_reply::kHandle)), get_name(reply, find_reply::kName),
          get(reply, find_reply::kSize)};
}

inline void put_found_module(Piece reply, const FoundModule& module) {
  put(reply, module_reply::kHandle, module.handle);
  put_name(reply, module_reply::kName, module.name);
  put(reply, module_reply::kId, module.id);
  put(reply, module_reply::kSize, module.size);
  put(reply, module_reply::kIoMapSize, module.io_map_size);
}

inline FoundModule get_found_module(ConstPiece reply) {
  return {static_cast<uint8_t>(get(reply, module_reply::kHandle)), get_name(reply, module_reply::kName),
          get(reply, module_reply::kId), get(reply, module_reply::kSize),
          static_cast<uint16_t>(get(reply, module_reply::kIoMapSize))};
}

inline void put_firmware_version(Piece reply, const FirmwareVersion& v) {
  put(reply, firmware_reply::kProtocolMinor, v.protocol_minor);
  put(reply, firmware_reply::kProtocolMajor, v.protocol_major);
  put(reply, firmware_reply::kFirmwareMinor, v.firmware_minor);
  put(reply, firmware_reply::kFirmwareMajor, v.firmware_major);
}

inline FirmwareVersion get_firmware_version(ConstPiece reply) {
  FirmwareVersion v;
  v.protocol_minor = static_cast<uint8_t>(get(reply, firmware_reply::kProtocolMinor));
  v.protocol_major = static_cast<uint8_t>(get(reply, firmware_reply::kProtocolMajor));
  v.firmware_minor = static_cast<uint8_t>(get(reply, firmware_reply::kFirmwareMinor));
  v.firmware_major = static_cast<uint8_t>(get(reply, firmware_reply::kFirmwareMajor));
  return v;
}

inline void put_device_info(Piece reply, const DeviceInfo& info) {
  namespace f = device_info_reply;
  put_name(reply, f::kName, info.name, NameEnd::kMayFill);
  std::memcpy(reply.at(f::kAddress), info.address, f::kAddress.size);
  put(reply, f::kAddressSpare, 0);
  std::memcpy(reply.at(f::kSignal), info.signal, f::kSignal.size);
  put(reply, f::kFreeFlash, info.free_flash);
}

inline DeviceInfo get_device_info(ConstPiece reply) {
  namespace f = device_info_reply;
  DeviceInfo info;
  info.name = get_name(reply, f::kName);
  std::memcpy(info.address, reply.at(f::kAddress), f::kAddress.size);
  std::memcpy(info.signal, reply.at(f::kSignal), f::kSignal.size);
  info.free_flash = get(reply, f::kFreeFlash);
  return info;
}

}  // namespace wire
