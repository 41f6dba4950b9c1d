#include "tarvik/brick.h"

#include "commands/brick_commands.h"
#include "commands/brick_messages.h"
#include "driver/driver_device.h"
#include "link/brick_discovery.h"
#include "link/brick_info.h"
#include "tarvik/impl/outcome.h"

namespace tarvik {

using impl::begin_call;
using impl::checked_outcome;
using impl::outcome;

Brick::Brick() : link_(std::make_unique<BrickConnection>()) { link_init(*link_); }

Brick::Brick(Brick&& other) noexcept = default;

Brick& Brick::operator=(Brick&& other) noexcept {
  if (this != &other) {
    if (link_) link_close(*link_);
    link_ = std::move(other.link_);
    resource_name_ = std::move(other.resource_name_);
  }
  return *this;
}

Brick::~Brick() {
  if (link_) link_close(*link_);
}

Result<Brick> Brick::open(const std::string& name) {
  Brick brick;
  BrickConnection& link = *brick.link_;
  const bool opened = name.empty() ? link_open_usb_bt(link) : link_find_matching(link, name.c_str());
  if (!opened || link.device == nullptr) {
    if (!name.empty() && link.status.code != brickdrv::kNoBrickFound)
      return Error{brickdrv::kNoBrickFound, "no brick's name contains \"" + name + "\""};
    return impl::error_of_code(status_fatal(link.status) ? link.status.code : brickdrv::kNoBrickFound);
  }
  brick.resource_name_ = link.device->resource_name();
  return brick;
}

Result<std::vector<std::string>> Brick::list() {
  std::vector<std::string> names;
  link_list_names(names);
  return names;
}

bool Brick::is_open() const { return link_ && link_is_open(*link_); }

Result<std::string> Brick::name() {
  begin_call(*link_);
  std::string name = brick_name(*link_);
  if (auto failed = outcome(*link_); !failed) return failed.error();
  return name;
}

Result<int> Brick::battery_millivolts() {
  begin_call(*link_);
  const int millivolts = brick_battery_level(*link_);
  if (auto failed = outcome(*link_); !failed) return failed.error();
  return millivolts;
}

Result<void> Brick::play_tone(int frequency_hz, int duration_ms) {
  return checked_outcome(brick_play_tone_checked(*link_, frequency_hz, duration_ms));
}

Result<void> Brick::start_program(const std::string& file_name) {
  return checked_outcome(brick_start_program_checked(*link_, file_name));
}

Result<void> Brick::stop_program() { return checked_outcome(brick_stop_program_checked(*link_)); }

Result<std::string> Brick::current_program() {
  std::string name;
  if (auto failed = checked_outcome(brick_current_program_name(*link_, name)); !failed) return failed.error();
  return name;
}

Result<void> Brick::send_message(int inbox, const std::string& text) {
  return checked_outcome(brick_message_write(*link_, inbox, text));
}

Result<std::string> Brick::read_message(int box) {
  // A program's outbox 10 to 19 is read on behalf of inbox box - 10.
  const int local_box = box >= 10 ? box - 10 : box;
  std::string text;
  if (auto failed = checked_outcome(brick_message_read(*link_, box, local_box, true, text)); !failed)
    return failed.error();
  return text;
}

}  // namespace tarvik
