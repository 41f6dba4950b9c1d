#include "tarvik/brick.h"

#include "commands/brick_commands.h"
#include "commands/brick_messages.h"
#include "driver/driver_device.h"
#include "link/brick_discovery.h"
#include "commands/motor_control.h"
#include "link/brick_info.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/outcome.h"
#include "tarvik/impl/process_context.h"

namespace tarvik {

using impl::begin_call;
using impl::checked_outcome;
using impl::outcome;

Brick::Brick() : state_(std::make_unique<impl::BrickState>()) { link_init(state_->link); }

Brick::Brick(Brick&& other) noexcept = default;

Brick& Brick::operator=(Brick&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
    resource_name_ = std::move(other.resource_name_);
  }
  return *this;
}

Brick::~Brick() { close(); }

void Brick::close() {
  if (!state_) return;  // moved from
  for (std::size_t port = 0; port < state_->motor_running.size(); ++port)
    if (state_->motor_running[port]) motor_coast(state_->link, static_cast<int>(port));
  link_close(state_->link);
  state_.reset();
}

BrickConnection& Brick::connection() { return state_->link; }

Result<Brick> Brick::open(const std::string& name) {
  Brick brick;
  BrickConnection& link = brick.state_->link;
  link.context = &impl::process_context();
  const bool opened = link_open_matching(link, name.c_str());
  if (!opened || link.device == nullptr) {
    if (!name.empty() && link.status.code == brickdrv::kNoBrickFound)
      return Error{brickdrv::kNoBrickFound, "no brick is named \"" + name + "\""};
    return impl::error_of_code(status_fatal(link.status) ? link.status.code : brickdrv::kNoBrickFound);
  }
  brick.resource_name_ = link.device->resource_name();
  return brick;
}

Result<std::vector<std::string>> Brick::list() {
  std::vector<std::string> names;
  DriverStatus status;
  link_list_names(impl::process_context(), names, status);
  return names;
}

bool Brick::is_open() const { return state_ && link_is_open(state_->link); }

Result<std::string> Brick::name() {
  begin_call(state_->link);
  std::string name = brick_name(state_->link);
  if (auto failed = outcome(state_->link); !failed) return failed.error();
  return name;
}

Result<int> Brick::battery_millivolts() {
  begin_call(state_->link);
  const int millivolts = brick_battery_level(state_->link);
  if (auto failed = outcome(state_->link); !failed) return failed.error();
  return millivolts;
}

Result<void> Brick::play_tone(int frequency_hz, int duration_ms) {
  return checked_outcome(brick_play_tone_checked(state_->link, frequency_hz, duration_ms));
}

Result<void> Brick::start_program(const std::string& file_name) {
  return checked_outcome(brick_start_program_checked(state_->link, file_name));
}

Result<void> Brick::stop_program() { return checked_outcome(brick_stop_program_checked(state_->link)); }

Result<std::string> Brick::current_program() {
  std::string name;
  if (auto failed = checked_outcome(brick_current_program_name(state_->link, name)); !failed) return failed.error();
  return name;
}

Result<void> Brick::send_message(int inbox, const std::string& text) {
  return checked_outcome(brick_message_write(state_->link, inbox, text));
}

Result<std::string> Brick::read_message(int box) {
  // A program's outbox 10 to 19 is read on behalf of inbox box - 10.
  const int local_box = box >= 10 ? box - 10 : box;
  std::string text;
  if (auto failed = checked_outcome(brick_message_read(state_->link, box, local_box, true, text)); !failed)
    return failed.error();
  return text;
}

}  // namespace tarvik
