/// \file
/// The one error type of libtarvik: an enumerated code with a name and a
/// message, the brick's status byte when the brick itself refused, and the
/// per-place report of a search that found nothing. `std::error_code`
/// carries the code too (`tarvik::error_category()`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <tarvik/export.h>

namespace tarvik {
inline namespace v0 {

namespace detail {
struct Access;
}  // namespace detail

/// What went wrong. The values are stable: a program may store them.
enum class Errc : int {
  ok = 0,              ///< no error
  not_found = 1,       ///< no brick found or none matched; Error::report() says why at each place
  bad_argument = 2,    ///< an argument outside its range; nothing was sent
  link_lost = 3,       ///< the link is gone: unplugged, switched off, closed by the peer
  no_reply = 4,        ///< no (whole) reply came within the medium's time-out
  brick_refused = 5,   ///< the brick answered with an error; Error::status() holds its byte
  bad_reply = 6,       ///< the reply was not one the request can have, or the link is out of step
  no_access = 7,       ///< no permission to open the brick (see the README's USB set-up)
  busy = 8,            ///< another program holds the brick
  radio_failed = 9,    ///< Bluetooth is missing, switched off, or refused the pairing
  cancelled = 10,      ///< Brick::cancel() ended the call
  stalled = 11,        ///< a motor stopped moving before it reached its target
  already_exists = 12, ///< a file of that name is on the brick and replacing was not asked for
  no_space = 13,       ///< not enough free flash on the brick
  no_message = 14,     ///< the mailbox is empty (or stayed empty for the wait)
  not_open = 15,       ///< the brick object is closed (or moved from)
  io_error = 16,       ///< the system refused a read or write on the link
};

/// A status byte a brick answers with (byte 2 of every reply), by name.
/// Direct and system commands use values that do not overlap.
enum class BrickStatus : std::uint8_t {
  success = 0x00,
  pending_transaction = 0x20,
  mailbox_empty = 0x40,
  request_failed = 0xBD,
  unknown_opcode = 0xBE,
  insane_packet = 0xBF,
  out_of_range = 0xC0,
  bus_error = 0xDD,
  no_free_memory = 0xDE,
  channel_not_valid = 0xDF,
  channel_busy = 0xE0,
  no_active_program = 0xEC,
  illegal_size = 0xED,
  illegal_mailbox = 0xEE,
  invalid_field = 0xEF,
  bad_input_output = 0xF0,
  insufficient_memory = 0xFB,
  bad_arguments = 0xFF,
  no_more_handles = 0x81,
  no_space = 0x82,
  no_more_files = 0x83,
  end_of_file_expected = 0x84,
  end_of_file = 0x85,
  not_linear_file = 0x86,
  file_not_found = 0x87,
  handle_already_closed = 0x88,
  no_linear_space = 0x89,
  undefined_error = 0x8A,
  file_is_busy = 0x8B,
  no_write_buffers = 0x8C,
  append_not_possible = 0x8D,
  file_is_full = 0x8E,
  file_exists = 0x8F,
  module_not_found = 0x90,
  out_of_boundary = 0x91,
  illegal_file_name = 0x92,
  illegal_handle = 0x93,
};

/// The code's name as written in Errc ("link_lost").
TARVIK_EXPORT std::string_view error_name(Errc code) noexcept;
/// A short English description of the code ("the link to the brick is gone").
TARVIK_EXPORT std::string_view error_description(Errc code) noexcept;
/// The status byte's name as written in BrickStatus ("no_active_program"),
/// "unknown" for a byte no brick is known to send.
TARVIK_EXPORT std::string_view status_name(std::uint8_t status) noexcept;
/// The status byte's meaning in words ("no active program").
TARVIK_EXPORT std::string_view status_description(std::uint8_t status) noexcept;

/// Why one place of a search held no usable brick.
struct PlaceNote {
  std::string place;   ///< where the search looked ("USB", "tcp:localhost:4242", "Bluetooth")
  std::string reason;  ///< why nothing usable was there
};

/// What a search found at each place it looked without finding a brick.
using SearchReport = std::vector<PlaceNote>;

/// Why a call failed. Cheap to copy; an Error made by default means success.
class TARVIK_EXPORT Error {
 public:
  /// No error (Errc::ok).
  Error() noexcept;
  /// An error of code with message (one line, no trailing full stop).
  Error(Errc code, std::string message);
  /// The brick refused with status; the message names the status.
  static Error refused(std::uint8_t status, std::string_view context = {});
  /// A search that found nothing usable, with its report.
  static Error nothing_found(std::string message, SearchReport report);

  /// What went wrong.
  Errc code() const noexcept { return code_; }
  /// The code's name ("no_reply").
  std::string_view name() const noexcept { return error_name(code_); }
  /// One line for a person: what failed and why.
  const std::string& message() const noexcept { return message_; }
  /// The brick's status byte when the brick itself refused.
  std::optional<std::uint8_t> status() const noexcept;
  /// For Errc::not_found: why each place of the search held nothing usable.
  const SearchReport& report() const noexcept;
  /// The code as a std::error_code of error_category().
  std::error_code error_code() const noexcept;
  /// True when this is an error (code() is not Errc::ok).
  explicit operator bool() const noexcept { return code_ != Errc::ok; }

 private:
  friend struct detail::Access;
  Errc code_ = Errc::ok;
  int status_ = -1;  // -1: no status byte
  std::string message_;
  std::shared_ptr<const SearchReport> report_;
};

/// The category of tarvik's codes: its name is "tarvik", its messages
/// error_description().
TARVIK_EXPORT const std::error_category& error_category() noexcept;
/// code in error_category(), so `std::error_code ec = tarvik::Errc::no_reply;` works.
TARVIK_EXPORT std::error_code make_error_code(Errc code) noexcept;

}  // namespace v0
}  // namespace tarvik

// Lets an Errc convert to std::error_code (not a part of the reference).
/// \cond
namespace std {
template <>
struct is_error_code_enum<tarvik::Errc> : true_type {};
}  // namespace std
/// \endcond
