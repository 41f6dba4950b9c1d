// Opening and closing a brick, cancellation, the keep-alive timer, and the
// brick-wide facts and commands.
#include <tarvik/brick.h>

#include "commands/brick_commands.h"
#include "driver/driver_device.h"
#include "link/brick_info.h"
#include "protocol/name_field.h"
#include "driver/device_search.h"
#include "tarvik/impl/access.h"
#include "tarvik/impl/brick_state.h"
#include "tarvik/impl/driver_bridge.h"
#include "tarvik/impl/outcome.h"

namespace tarvik::inline v0 {

using detail::checked_outcome;
using detail::outcome;

namespace {

constexpr int kLowestTone = 200, kHighestTone = 14000;
constexpr int kLongestTone = 65535;

// The last step of every successful open: moves the device into a new state and wraps that in a
// Brick. A failed open passes its error through unchanged.
Result<Brick> take(const std::shared_ptr<detail::ContextState>& context,
                   Result<std::unique_ptr<brickdrv::DriverDevice>> opened) {
  if (!opened) return opened.error();
  auto state = std::make_shared<detail::BrickState>(context);
  // Read before the next line, which gives the device away.
  state->resource_name = opened.value()->resource_name();
  // release ends the unique_ptr's ownership; from here the link has the device.
  link_take_device(state->link, opened.value().release());
  // Comes last because the keep-alive goes out over the link, which has to have its device first.
  state->keep_alive_every(std::chrono::seconds(context->driver.settings().keepalive_s));
  return detail::Access::brick(std::move(state));
}

}  // namespace

Result<Brick> Brick::open(const Context& context, const BrickSpec& spec) {
  const auto& state = detail::Access::state(context);
  return take(state, detail::open_spec(*state, spec));
}

Result<Brick> Brick::open(const Context& context, const Candidate& candidate) {
  const auto& state = detail::Access::state(context);
  // Without a place there is no found brick to go back to, so the candidate's spec is opened
  // instead.
  if (!candidate.place) return open(context, candidate.spec);
  return take(state, detail::open_found(*state, candidate.place->candidate));
}

Result<Brick> Brick::open(const Context& context, std::string_view name) {
  const auto& state = detail::Access::state(context);
  brickdrv::SearchRequest request;
  request.bluetooth = state->search_bluetooth;
  request.name = std::string(name);
  brickdrv::SearchReport report;
  int code = 0;
  std::unique_ptr<brickdrv::DriverDevice> device = brickdrv::open_first_brick(state->driver, request, report, code);
  if (device) return take(state, std::move(device));
  // Only a search that found no match becomes not_found with the report; another code, such as a
  // failed open, keeps its own error.
  if (code != brickdrv::kNoBrickFound) return detail::error_of_code(code);
  std::string message = name.empty() ? "no brick found" : "no brick called \"" + std::string(name) + "\"";
  return Error::nothing_found(std::move(message), detail::public_report(report));
}

Result<Brick> Brick::open(const Context& context, const BrickChoice& choose) {
  const auto& state = detail::Access::state(context);
  return take(state, detail::open_chosen(*state, choose));
}

// Leaves other.state_ null, which is why the methods here test state_ before they use it.
Brick::Brick(Brick&& other) noexcept = default;

Brick& Brick::operator=(Brick&& other) noexcept {
  // Without this test a self-move would close the very brick it is meant to keep.
  if (this != &other) {
    // Closes the old brick explicitly, since dropping this pointer alone would leave it open while
    // a call on another thread still shares the state.
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

Brick::~Brick() { close(); }

// The state stays until the object goes: a call on another thread may still
// be using it, and finds it closed.
void Brick::close() noexcept {
  if (state_) state_->close();
}

bool Brick::is_open() const noexcept {
  // A closed brick answers without waiting for the lock. An open one waits for the turn, so this
  // can block while another thread's call holds it.
  if (!state_ || state_->closed()) return false;
  std::lock_guard turn(state_->call);
  return link_is_open(state_->link);
}

std::string Brick::resource_name() const {
  return state_ && !state_->closed() ? state_->resource_name : std::string();
}

void Brick::cancel() noexcept {
  // Takes no turn on state_->call: waiting there for the running call would defeat the purpose of
  // ending it.
  if (state_) state_->cancel();
}

void Brick::resume() noexcept {
  if (state_) state_->resume();
}

bool Brick::cancelled() const noexcept { return state_ && state_->cancel_wanted(); }

void Brick::set_keep_alive(std::chrono::seconds idle) {
  if (state_) state_->keep_alive_every(idle);
}

Result<DeviceInfo> Brick::info() {
  TARVIK_BRICK_CALL(state_, call);
  BrickDeviceInfo device;
  BrickVersions versions;
  // Two exchanges, and the second is skipped when the first fails, so the outcome read next
  // belongs to the one that failed. Nothing half filled is returned.
  if (!brick_device_info(call.link(), device) || !brick_versions(call.link(), versions))
    return outcome(call.link()).error();
  DeviceInfo info;
  info.name = device.name;
  // Copies as many bytes as the source array has, so that array must not grow beyond the six info
  // has room for.
  std::copy(std::begin(device.bluetooth_address), std::end(device.bluetooth_address), info.bluetooth_address.begin());
  info.signal_strength = device.signal_strength;
  info.free_flash = device.free_flash;
  info.firmware = {versions.firmware_major, versions.firmware_minor};
  info.protocol = {versions.protocol_major, versions.protocol_minor};
  return info;
}

Result<std::string> Brick::name() {
  TARVIK_BRICK_CALL(state_, call);
  std::string name = brick_name(call.link());
  // The returned string alone does not tell a failure, so the link's outcome is read before the
  // name is handed out. battery_millivolts does the same with its number.
  if (auto failed = outcome(call.link()); !failed) return failed.error();
  return name;
}

Result<void> Brick::set_name(std::string_view name) {
  // Bytes from 0x80 up are refused whether char is signed or not: they are either negative, below
  // 0x20, or above 0x7E.
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  // The limit comes from the constant but the message spells out 15, so the two must change
  // together.
  if (name.empty() || name.size() > wire::kBrickNameLength || !printable)
    return detail::bad_argument("name", "a brick name is 1 to 15 printable characters");
  // Comes after the checks, so a bad name is refused without anything being sent.
  TARVIK_BRICK_CALL(state_, call);
  brick_set_name(call.link(), std::string(name));
  return outcome(call.link());
}

Result<int> Brick::battery_millivolts() {
  TARVIK_BRICK_CALL(state_, call);
  const int millivolts = brick_battery_level(call.link());
  if (auto failed = outcome(call.link()); !failed) return failed.error();
  return millivolts;
}

Result<std::uint32_t> Brick::keep_alive() {
  TARVIK_BRICK_CALL(state_, call);
  std::uint32_t limit = 0;
  // checked_outcome weighs the command's own result as well as the link's state, where outcome
  // looks at the link alone. limit is returned only when both are good.
  if (auto failed = checked_outcome(brick_sleep_time_limit(call.link(), limit), call.link()); !failed)
    return failed.error();
  return limit;
}

Result<void> Brick::play_tone(int frequency_hz, int duration_ms) {
  // Both ends are allowed: 200 passes and 199 is refused. The frequency is checked first, so it is
  // the one reported when both arguments are out of range.
  if (!detail::in_range(frequency_hz, kLowestTone, kHighestTone))
    return detail::out_of_range("frequency_hz", kLowestTone, kHighestTone, "Hz", frequency_hz);
  if (!detail::in_range(duration_ms, 1, kLongestTone))
    return detail::out_of_range("duration_ms", 1, kLongestTone, "ms", duration_ms);
  TARVIK_BRICK_CALL(state_, call);
  return checked_outcome(brick_play_tone_checked(call.link(), frequency_hz, duration_ms), call.link());
}

Result<void> Brick::play_sound_file(std::string_view file_name, bool loop) {
  std::string why;
  // file_name_ok leaves its reason in why, which becomes the text of the error.
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  TARVIK_BRICK_CALL(state_, call);
  return checked_outcome(brick_play_sound_file_checked(call.link(), std::string(file_name), loop), call.link());
}

Result<void> Brick::stop_sound() {
  TARVIK_BRICK_CALL(state_, call);
  brick_stop_sound(call.link());
  // No result of the command is looked at here, so only a failure of the link is reported.
  return outcome(call.link());
}

Result<void> Brick::start_program(std::string_view file_name) {
  std::string why;
  if (!file_name_ok(file_name, false, why)) return detail::bad_argument("file_name", why);
  TARVIK_BRICK_CALL(state_, call);
  return checked_outcome(brick_start_program_checked(call.link(), std::string(file_name)), call.link());
}

Result<void> Brick::stop_program() {
  TARVIK_BRICK_CALL(state_, call);
  return checked_outcome(brick_stop_program_checked(call.link()), call.link());
}

Result<std::optional<std::string>> Brick::running_program() {
  TARVIK_BRICK_CALL(state_, call);
  std::string name;
  const int result = brick_current_program_name(call.link(), name);
  // Has to come before checked_outcome, which would make an error of it. An idle brick is a normal
  // answer here, given as a success holding an empty optional, while stop_program reports the same
  // state as a refusal.
  if (result == wire::kNoActiveProgram) return std::optional<std::string>();
  if (auto failed = checked_outcome(result, call.link()); !failed) return failed.error();
  return std::optional<std::string>(std::move(name));
}

}  // namespace tarvik::inline v0
