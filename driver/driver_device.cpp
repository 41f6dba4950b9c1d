/*
 * Carries commands to one brick over its link and reports each result in a status record. Direct
 * commands, system commands and ready-made telegrams all go through exchange, which slips a due
 * keep-alive in front and then hands over the telegram. exchange uses link_ without a test, so its
 * callers check for a missing link first. The search methods at the end are a cursor over
 * candidates already found; a brick is opened only when get_device is called.
 */
#include "driver/driver_device.h"

#include <algorithm>
#include <cstring>

#include "driver/coarse_clock.h"
#include "driver/driver_context.h"
#include "driver/stop_flag.h"
#include "protocol/system_layouts.h"

namespace brickdrv {

DriverDevice::DriverDevice(std::unique_ptr<Transport> link, std::string resource_name, DriverContext* context,
                           std::string place_key, const std::string& bluetooth_address)
    : link_(std::move(link)), resource_name_(std::move(resource_name)), context_(context),
      place_key_(std::move(place_key)),
      keep_alive_(KeepAliveSchedule::Clock::now(), context ? context->settings().keepalive_s * 1000 : 0) {
  if (link_) link_->attach(nullptr, context_);
  if (context_ && !place_key_.empty()) context_->note_open_place(place_key_, resource_name_, bluetooth_address);
}

void DriverDevice::watch_stop(std::shared_ptr<const StopFlag> stop) {
  // The link is given a raw pointer, so stop_ has to own the flag for as long as the link may look
  // at it.
  stop_ = std::move(stop);
  if (link_) link_->attach(stop_.get(), context_);
}

void DriverDevice::destroy_device_search(DriverDeviceSearch* search) { delete search; }

void DriverDevice::destroy_device(DriverDevice* device) { delete device; }

bool DriverDevice::link_gone() const { return !link_ || link_->gone(); }

bool DriverDevice::link_may_drop() const { return link_ && link_->may_drop_telegrams(); }

int DriverDevice::exchange(uint8_t type, const uint8_t* body, std::size_t length, bool want_reply,
                           ReplyTelegram& reply) {
  // Most telegrams come far from a keep-alive: the coarse clock tells so and
  // stands for the start of the reply's deadline (up to a tick early, so the
  // deadline errs short). Only near one does the precise clock decide.
  const bool keep_alive = keeps_alive(type, body, length);
  auto now = CoarseClock::now();
  if (keep_alive || !keep_alive_.far(now, coarse_lag_)) {
    now = KeepAliveSchedule::Clock::now();
    if (keep_alive) {
      keep_alive_.sent(now);
    } else if (keep_alive_.due(now)) {
      // The keep-alive goes out ahead of the telegram, and its result is dropped here. It takes
      // time, so the clock is read again afterwards; with the old value part of the telegram's
      // reply deadline would already be spent.
      send_keep_alive(now);
      now = KeepAliveSchedule::Clock::now();
    }
  }
  return traced(exchange_telegram(*link_, type, body, length, want_reply, reply, wait_limit_ms_, context_, now));
}

int DriverDevice::send_keep_alive(KeepAliveSchedule::Clock::time_point now) {
  // Counted as sent whatever comes of it: a link that fails it fails the
  // telegram after it too, and nothing retries it before the next interval.
  keep_alive_.sent(now);
  const uint8_t body[] = {wire::kKeepAlive};
  ReplyTelegram none;
  return traced(exchange_telegram(*link_, wire::kDirectNoReply, body, sizeof body, false, none, wait_limit_ms_,
                                  context_, now));
}

bool DriverDevice::keep_alive_if_due(DriverStatus& status) {
  const auto now = KeepAliveSchedule::Clock::now();
  // False means nothing was sent and status is untouched. True says only that a keep-alive was
  // tried; whether it worked is in status.
  if (!link_ || !keep_alive_.due(now)) return false;
  DRIVER_SET_STATUS(status, send_keep_alive(now));
  return true;
}

int DriverDevice::traced(int result) const {
  // The result is returned unchanged so that calls can be wrapped in this one. tracing is asked
  // before the text is built, which spares that work when nobody reads it.
  if (result < 0 && context_ && context_->tracing()) context_->trace_note(std::string("exchange failed: ") + driver_code_message(result));
  return result;
}

uint32_t DriverDevice::send_direct_command(uint16_t reply_wanted, const uint8_t* cmd, uint32_t cmd_length,
                                           uint8_t* reply, uint32_t reply_length, DriverStatus& status) {
  if (!link_) {
    DRIVER_SET_STATUS(status, kNoDevice);
    return 0;
  }
  ReplyTelegram telegram;
  const bool want = reply_wanted != 0;
  const int result = exchange(want ? wire::kDirectReply : wire::kDirectNoReply, cmd, cmd_length, want, telegram);
  if (result < 0) {
    DRIVER_SET_STATUS(status, result);
    return 0;
  }
  if (!want) {
    DRIVER_SET_STATUS(status, kDriverOk);
    return cmd_length;
  }
  // Caller's bytes start at the echoed opcode.
  const std::size_t available = wire::piece_length(telegram.length, wire::kOpcodeOrigin);
  // With reply_length 3, 5 available bytes store 3 and end in kReplyTooLong, 2 store 2 and end in
  // kShortReply, both returning 0; exactly 3 returns 3. A null reply skips both length tests and
  // returns 0 with kDriverOk.
  const std::size_t stored = reply ? std::min<std::size_t>(available, reply_length) : 0;
  if (stored > 0) std::memcpy(reply, telegram.piece().at(wire::kOpcodeOrigin), stored);
  // The bytes that fit are kept; the count says 0 because the exchange failed.
  if (reply && available > reply_length) {
    DRIVER_SET_STATUS(status, kReplyTooLong);
    return 0;
  }
  if (reply && available < reply_length) {
    DRIVER_SET_STATUS(status, kShortReply);
    return 0;
  }
  DRIVER_SET_STATUS(status, kDriverOk);
  return static_cast<uint32_t>(stored);
}

int DriverDevice::system_command(const uint8_t* body, std::size_t length, ReplyTelegram& reply,
                                 DriverStatus& status) {
  if (!link_) {
    DRIVER_SET_STATUS(status, kNoDevice);
    return kNoDevice;
  }
  int result = exchange(wire::kSystemReply, body, length, true, reply);
  // The status byte is looked at only after a good exchange; a driver failure passes through as it
  // is. Status 0x87 becomes -1000 - 135 = -1135, so callers need to test only for a negative
  // result.
  if (result == 0 && reply.status() != wire::kSuccess) result = brick_status_code(reply.status());
  DRIVER_SET_STATUS(status, result);
  return result;
}

int DriverDevice::pass_telegram(const uint8_t* telegram, std::size_t length, ReplyTelegram& reply,
                                DriverStatus& status) {
  int result = kNoDevice;
  // Only commands travel this way: direct or system, with a reply or without.
  if (link_ && length >= 2 && (telegram[0] & 0x7F) <= 0x01) {
    // A set top bit asks for no reply: 0x01 waits for one, 0x81 does not. The length test above
    // leaves at least one body byte after the type.
    const bool want = (telegram[0] & 0x80) == 0;
    result = exchange(telegram[0], telegram + 1, length - 1, want, reply);
    if (!want) reply.length = 0;
  } else if (link_) {
    result = kBadArgument;
  }
  DRIVER_SET_STATUS(status, result);
  return result;
}

int DriverDevice::system_command_no_reply(const uint8_t* body, std::size_t length, DriverStatus& status) {
  if (!link_) {
    DRIVER_SET_STATUS(status, kNoDevice);
    return kNoDevice;
  }
  ReplyTelegram unused;
  // Success means only that the exchange did not fail; the brick is not asked for a status of its
  // own.
  const int result = exchange(wire::kSystemNoReply, body, length, false, unused);
  DRIVER_SET_STATUS(status, result);
  return result;
}

void DriverDevice::get_firmware_version(uint8_t& protocol_major, uint8_t& protocol_minor,
                                        uint8_t& firmware_major, uint8_t& firmware_minor,
                                        DriverStatus& status) {
  const wire::CommandBody command = wire::command_body(wire::kGetFirmwareVersion, wire::kSystemOpcodeOnlyLength);
  ReplyTelegram reply;
  if (system_command(command.bytes, command.length, reply, status) < 0) return;
  // status already says success here, so a short reply has to overwrite it. The four outputs are
  // written only after this test and keep the caller's values on failure.
  if (reply.length < wire::firmware_reply::kLength) {
    DRIVER_SET_STATUS(status, kShortReply);
    return;
  }
  const wire::FirmwareVersion version = wire::get_firmware_version(reply.piece());
  protocol_minor = version.protocol_minor;
  protocol_major = version.protocol_major;
  firmware_minor = version.firmware_minor;
  firmware_major = version.firmware_major;
}

void DriverDevice::get_device_info(char* name, uint8_t* bluetooth_address, uint8_t* signal_strength,
                                   uint32_t& free_flash, DriverStatus& status) {
  const wire::CommandBody command = wire::command_body(wire::kGetDeviceInfo, wire::kSystemOpcodeOnlyLength);
  ReplyTelegram reply;
  if (system_command(command.bytes, command.length, reply, status) < 0) return;
  namespace field = wire::device_info_reply;
  if (reply.length < field::kLength) {
    DRIVER_SET_STATUS(status, kShortReply);
    return;
  }
  // The name field as it came, bytes after a zero byte included.
  if (name) {
    // name must have room for kName.size + 1 bytes, since the closing zero goes behind the full
    // field.
    std::memcpy(name, reply.piece().at(field::kName), field::kName.size);
    name[field::kName.size] = '\0';
  }
  const wire::DeviceInfo info = wire::get_device_info(reply.piece());
  if (bluetooth_address) std::memcpy(bluetooth_address, info.address, sizeof info.address);
  if (signal_strength) std::memcpy(signal_strength, info.signal, sizeof info.signal);
  free_flash = info.free_flash;
}

void DriverDevice::set_name(const char* name, DriverStatus& status) {
  if (!name) {
    DRIVER_SET_STATUS(status, kBadArgument);
    return;
  }
  const wire::CommandBody command = wire::set_brick_name_command(name);
  ReplyTelegram reply;
  system_command(command.bytes, command.length, reply, status);
}

void DriverDeviceSearch::get_name(char* name, DriverStatus& status) {
  if (position_ >= found_.size()) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return;
  }
  const std::string& text = found_[position_].resource_name;
  // name must have room for 256 bytes: at most 255 characters and the zero. A longer resource name
  // is cut.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
  DRIVER_SET_STATUS(status, kDriverOk);
}

void DriverDeviceSearch::advance(DriverStatus& status) {
  // The position stops at found_.size(), so further calls stay exhausted: with two bricks it goes
  // 0, 1, 2, 2, and only the first step reports kDriverOk.
  if (position_ < found_.size()) ++position_;
  DRIVER_SET_STATUS(status, position_ < found_.size() ? kDriverOk : kSearchExhausted);
}

DriverDevice* DriverDeviceSearch::get_device(DriverStatus& status) {
  if (position_ >= found_.size()) {
    DRIVER_SET_STATUS(status, kSearchExhausted);
    return nullptr;
  }
  SearchReport report;
  int code = 0;
  // Opens the current candidate without moving on. The report is dropped, so the caller learns of
  // a failure only through the code in status.
  std::unique_ptr<DriverDevice> device = open_candidate(context_, found_[position_], nullptr, report, code);
  DRIVER_SET_STATUS(status, device ? kDriverOk : code);
  // The caller owns the device from here on and can delete it through destroy_device.
  return device.release();
}

}  // namespace brickdrv
