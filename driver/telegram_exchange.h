// One command telegram out and, when asked for, its reply back: the driver
// core's only path to a transport.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/transport.h"
#include "protocol/telegram_fields.h"
#include "protocol/wire_constants.h"

namespace brickdrv {

class DriverContext;

struct ReplyTelegram {
  uint8_t bytes[wire::kMaxTelegram] = {};  // type byte 0x02 first
  std::size_t length = 0;

  wire::ConstPiece piece() const { return {bytes, wire::kTelegramOrigin}; }
  uint8_t status() const { return bytes[wire::kStatusField.at]; }
};

// How long a request that writes or erases the brick's flash (open for
// writing, write, close, delete, rename) may wait for its reply on any medium.
inline constexpr int kFlashReplyWaitMs = 6000;

// Sends type byte, opcode and data (body starts at the opcode). With
// want_reply, waits for the reply that answers it (its opcode, and the port
// or handle the reply repeats) and checks that it is a reply telegram of at
// least three bytes. Replies to earlier commands that arrive late are
// dropped. A wait_limit_ms above 0 shortens the medium's time-out (for the
// last telegrams of a program that is ending). The time-out counts from
// `started` when the caller read the clock already (else from the send).
// Returns 0 or a negative DriverCode.
// Telegrams are traced to context when it is given.
int exchange_telegram(Transport& transport, uint8_t type, const uint8_t* body, std::size_t length,
                      bool want_reply, ReplyTelegram& reply, int wait_limit_ms = 0,
                      const DriverContext* context = nullptr, std::chrono::steady_clock::time_point started = {});

// Asks a freshly opened link for GET DEVICE INFO within timeout_ms (or
// wait_limit_ms, when above 0 and shorter) and reads the brick's name, and
// when asked its Bluetooth address in BlueZ's writing. Returns 0 or a
// negative DriverCode.
int probe_brick_name(Transport& transport, std::string& name, std::string* bluetooth_address = nullptr,
                     const DriverContext* context = nullptr, int wait_limit_ms = 0);

}  // namespace brickdrv
