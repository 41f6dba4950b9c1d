/*
 * Reads and writes a module's IO map in chunks, each a command with its own reply. Both transfers
 * check range, buffer and device first, then advance by the bytes the reply confirms, until all
 * are moved or a chunk fails or falls short. They address the module by the id in its facts, which
 * come from a found-module reply, so they need no open handle.
 */
#include "driver/driver_module.h"

#include <algorithm>
#include <cstring>

#include "driver/driver_codes.h"

namespace brickdrv {

namespace {

// Offsets and counts travel as 16-bit fields.
bool range_fits_wire(uint32_t offset, uint32_t count) {
  // Bounding each value first keeps the 32-bit sum from wrapping. Offset 0xFFFF with count 1 ends
  // exactly at 0x10000 and passes; count 2 does not.
  return offset <= 0xFFFF && count <= 0xFFFF && offset + count <= 0x10000;
}

// The checks before an IO-map read or write; false (and why, in status) when
// it cannot start.
bool io_map_transfer_can_start(const DeviceTie& tie, uint32_t offset, uint32_t count, const void* buffer,
                               DriverStatus& status) {
  if (!range_fits_wire(offset, count) || (count > 0 && !buffer)) {
    DRIVER_SET_STATUS(status, kBadArgument);
    return false;
  }
  // A count of 0 still reports kNoDevice when the device is gone, though no telegram would be
  // sent.
  DRIVER_SET_STATUS(status, tie && tie->device ? kDriverOk : kNoDevice);
  return status.code == kDriverOk;
}

}  // namespace

ModuleFacts module_facts_from_reply(const ReplyTelegram& reply) {
  const wire::FoundModule found = wire::get_found_module(reply.piece());
  ModuleFacts facts;
  facts.name = found.name;
  facts.id = found.id;
  facts.size = found.size;
  facts.io_map_size = found.io_map_size;
  return facts;
}

void DriverModule::get_name(char* name) const { copy_name_out(facts_.name, name); }

uint32_t DriverModule::read_io_map(uint32_t offset, uint32_t count, uint8_t* buffer, DriverStatus& status) {
  if (!io_map_transfer_can_start(tie_, offset, count, buffer, status)) return 0;
  uint32_t done = 0;
  while (done < count && status.code == kDriverOk) {
    const auto asked = static_cast<uint16_t>(std::min<uint32_t>(count - done, wire::kMaxIoMapReadChunk));
    ReplyTelegram reply;
    const wire::CommandBody command =
        wire::read_io_map_command_body(facts_.id, static_cast<uint16_t>(offset + done), asked);
    if (object_command(tie_, command, wire::io_map_reply::kData, reply, status) < 0) break;
    // Relies on object_command failing for a reply shorter than kData, since the subtraction is
    // unsigned.
    const std::size_t carried = reply.length - wire::io_map_reply::kData;
    // The smallest of the three bounds the copy on both sides: asked 10, reported 6 and carried 8
    // copies 6.
    const std::size_t got =
        std::min<std::size_t>({wire::get(reply.piece(), wire::io_map_reply::kCount), carried, asked});
    std::memcpy(buffer + done, reply.piece().at(wire::io_map_reply::kData), got);
    done += static_cast<uint32_t>(got);
    // The failure code also ends the loop, so a brick that answers 0 bytes is not asked forever.
    if (got < asked) DRIVER_SET_STATUS(status, kTransferIncomplete);
  }
  return done;
}

uint32_t DriverModule::write_io_map(uint32_t offset, uint32_t count, const uint8_t* buffer, DriverStatus& status) {
  if (!io_map_transfer_can_start(tie_, offset, count, buffer, status)) return 0;
  uint32_t done = 0;
  while (done < count && status.code == kDriverOk) {
    const auto chunk = static_cast<uint16_t>(std::min<uint32_t>(count - done, wire::kMaxIoMapWriteChunk));
    ReplyTelegram reply;
    const wire::CommandBody command =
        wire::write_io_map_command_body(facts_.id, static_cast<uint16_t>(offset + done), buffer + done, chunk);
    if (object_command(tie_, command, wire::io_map_reply::kLength, reply, status) < 0) break;
    // Capped at chunk so that a larger reported count cannot push done past count.
    const std::size_t moved = std::min<std::size_t>(wire::get(reply.piece(), wire::io_map_reply::kCount), chunk);
    done += static_cast<uint32_t>(moved);
    if (moved < chunk) DRIVER_SET_STATUS(status, kTransferIncomplete);
  }
  return done;
}

}  // namespace brickdrv
