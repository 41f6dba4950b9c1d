// The low-speed (I2C) bus behind an input port set up as LOWSPEED_9V: LSWRITE
// puts bytes on the bus and says how many to read back, LSGETSTATUS says how
// many are ready, LSREAD fetches them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "commands/command_forms.h"
#include "link/brick_connection.h"

// How long a poll waits for a device before it gives up.
inline constexpr int kLowSpeedPollLimitMs = 1000;

using LowSpeedReply = wire::ReplyFromOpcode<wire::ls_read::kReplyLength>;

// The one LSREAD reply buffer of the process: nineteen 0x01 bytes at start,
// then whatever the last stored LSREAD reply held (offset 2 the number of
// bytes read, offsets 3 to 18 the data). Not reentrant: take the bytes you
// need before the next lowspeed_read.
extern LowSpeedReply lowspeed_reply_buffer;

// LSWRITE of the first tx_length data bytes, asking the brick to read
// rx_length bytes back (note the order of the two lengths). Lengths outside
// 0 to 16 are not sent: the result is 0 and the status says kBadArgument.
uint32_t lowspeed_write(BrickConnection& link, int port, const uint8_t* data, int rx_length, int tx_length);
uint32_t lowspeed_write_only(BrickConnection& link, int port, const uint8_t* data, int tx_length);

// Bytes ready to be read, 0 to 255. A reply that never came reads 1 (the
// 0x01 fill), so a poll never waits on a transport that stores nothing.
int lowspeed_bytes_ready(BrickConnection& link, int port);

// LSREAD into lowspeed_reply_buffer; returns it.
const LowSpeedReply& lowspeed_read(BrickConnection& link, int port);

// Reads until the port has nothing more waiting (always one LSREAD first).
// Gives up after kLowSpeedPollLimitMs or when the link fails.
void lowspeed_drain(BrickConnection& link, int port);

// True when the last poll gave up only because the device had nothing ready
// in time: every exchange worked (the link's status then says kTimeout).
bool lowspeed_device_silent(const BrickConnection& link);

// The poll of every reader: the write and the status request, repeated until
// bytes are ready; pause_ms is waited after every status request. Returns
// true when bytes are ready. Returns false when the link failed (its status
// says how) or after kLowSpeedPollLimitMs without bytes (status kTimeout).
bool lowspeed_poll(BrickConnection& link, int port, const uint8_t* data, int rx_length, int tx_length,
                   int pause_ms = 0);
