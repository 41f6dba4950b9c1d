// The one error type: names and descriptions of the codes and the brick's
// status bytes, and the std::error_code bridge.
#include <tarvik/error.h>

#include <cstdio>

#include "protocol/status_codes.h"

namespace tarvik::inline v0 {

namespace {

// The views point at string literals, so the texts that error_name and error_description return
// stay valid for the whole run.
struct CodeText {
  Errc code;
  std::string_view name;
  std::string_view description;
};

// Rows are found by code, not by position, so their order is free. An Errc value without a row
// here reads as "unknown" and "unknown failure".
constexpr CodeText kCodeTexts[] = {
    {Errc::ok, "ok", "success"},
    {Errc::not_found, "not_found", "no brick found"},
    {Errc::bad_argument, "bad_argument", "an argument is outside its range"},
    {Errc::link_lost, "link_lost", "the link to the brick is gone"},
    {Errc::no_reply, "no_reply", "the brick did not answer in time"},
    {Errc::brick_refused, "brick_refused", "the brick refused the command"},
    {Errc::bad_reply, "bad_reply", "the brick's reply does not fit the request"},
    {Errc::no_access, "no_access", "no permission to open the brick"},
    {Errc::busy, "busy", "the brick is held by another program"},
    {Errc::radio_failed, "radio_failed", "Bluetooth failed"},
    {Errc::cancelled, "cancelled", "cancelled"},
    {Errc::stalled, "stalled", "the motor stalled before it reached the count"},
    {Errc::already_exists, "already_exists", "a file of that name is on the brick"},
    {Errc::no_space, "no_space", "not enough free flash on the brick"},
    {Errc::no_message, "no_message", "the mailbox is empty"},
    {Errc::not_open, "not_open", "the brick is not open"},
    {Errc::io_error, "io_error", "input/output error"},
};

// Returns null for a value without a row, which can happen because Category::message casts
// whatever int a std::error_code holds. Callers must test for it.
const CodeText* text_of(Errc code) {
  for (const CodeText& text : kCodeTexts)
    if (text.code == code) return &text;
  return nullptr;
}

// Pairs a status with its identifier; the wording for people comes from plain_words or from the
// protocol's own table.
struct StatusName {
  BrickStatus status;
  std::string_view name;
};

// The order matters here: row i must hold the same status as row i of wire::kStatusTexts, or the
// build stops. A new status therefore goes into both tables at the same place.
constexpr StatusName kStatusNames[] = {
    {BrickStatus::success, "success"},
    {BrickStatus::pending_transaction, "pending_transaction"},
    {BrickStatus::mailbox_empty, "mailbox_empty"},
    {BrickStatus::request_failed, "request_failed"},
    {BrickStatus::unknown_opcode, "unknown_opcode"},
    {BrickStatus::insane_packet, "insane_packet"},
    {BrickStatus::out_of_range, "out_of_range"},
    {BrickStatus::bus_error, "bus_error"},
    {BrickStatus::no_free_memory, "no_free_memory"},
    {BrickStatus::channel_not_valid, "channel_not_valid"},
    {BrickStatus::channel_busy, "channel_busy"},
    {BrickStatus::no_active_program, "no_active_program"},
    {BrickStatus::illegal_size, "illegal_size"},
    {BrickStatus::illegal_mailbox, "illegal_mailbox"},
    {BrickStatus::invalid_field, "invalid_field"},
    {BrickStatus::bad_input_output, "bad_input_output"},
    {BrickStatus::insufficient_memory, "insufficient_memory"},
    {BrickStatus::bad_arguments, "bad_arguments"},
    {BrickStatus::no_more_handles, "no_more_handles"},
    {BrickStatus::no_space, "no_space"},
    {BrickStatus::no_more_files, "no_more_files"},
    {BrickStatus::end_of_file_expected, "end_of_file_expected"},
    {BrickStatus::end_of_file, "end_of_file"},
    {BrickStatus::not_linear_file, "not_linear_file"},
    {BrickStatus::file_not_found, "file_not_found"},
    {BrickStatus::handle_already_closed, "handle_already_closed"},
    {BrickStatus::no_linear_space, "no_linear_space"},
    {BrickStatus::undefined_error, "undefined_error"},
    {BrickStatus::file_is_busy, "file_is_busy"},
    {BrickStatus::no_write_buffers, "no_write_buffers"},
    {BrickStatus::append_not_possible, "append_not_possible"},
    {BrickStatus::file_is_full, "file_is_full"},
    {BrickStatus::file_exists, "file_exists"},
    {BrickStatus::module_not_found, "module_not_found"},
    {BrickStatus::out_of_boundary, "out_of_boundary"},
    {BrickStatus::illegal_file_name, "illegal_file_name"},
    {BrickStatus::illegal_handle, "illegal_handle"},
};

// Every named status is one the protocol knows, with the same value.
static_assert(std::size(kStatusNames) == std::size(wire::kStatusTexts));
// Evaluated by the compiler, so a mismatch costs nothing at run time. The assertion on equal sizes
// above keeps the index inside both tables.
constexpr bool names_follow_protocol() {
  for (std::size_t i = 0; i < std::size(kStatusNames); ++i)
    if (static_cast<std::uint8_t>(kStatusNames[i].status) != wire::kStatusTexts[i].status) return false;
  return true;
}
static_assert(names_follow_protocol());

// The words a user reads for a status byte, where the brick's own would puzzle.
const char* plain_words(std::uint8_t status) {
  // Null tells Error::refused to fall back on the protocol's text together with the status byte.
  switch (status) {
    case wire::kMailboxEmpty: return "the mailbox is empty";
    case wire::kNoSpace: return "not enough free flash on the brick";
    case wire::kNoLinearSpace: return "not enough contiguous free flash on the brick";
    case wire::kFileNotFound: return "no such file on the brick";
    case wire::kUndefinedError: return "the brick reported an undefined error";
    case wire::kFileExists: return "a file of that name is on the brick";
    case wire::kModuleNotFound: return "no such module";
    case wire::kIllegalFileName: return "the brick refuses the file name";
    case wire::kRequestFailed: return "the brick refused (no such file on the brick?)";
    case wire::kNoActiveProgram: return "no program is running on the brick";
    case wire::kFileIsBusy: return "the file is in use on the brick (a transfer that was stopped may hold it)";
    case wire::kNoMoreHandles: return "the brick has no free file handles";
    default: return nullptr;
  }
}

// Statuses that a program is likely to handle by themselves get their own code; the rest become
// brick_refused. Both kinds of space shortage, free and contiguous, map to no_space, so only the
// status byte and the message tell them apart.
Errc code_of_status(std::uint8_t status) {
  switch (status) {
    case wire::kMailboxEmpty: return Errc::no_message;
    case wire::kNoSpace:
    case wire::kNoLinearSpace: return Errc::no_space;
    case wire::kFileExists: return Errc::already_exists;
    default: return Errc::brick_refused;
  }
}

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarvik"; }
  // The standard interface passes a bare int; one that is no Errc value still gets a text,
  // "unknown failure".
  std::string message(int value) const override { return std::string(error_description(static_cast<Errc>(value))); }
};

}  // namespace

std::string_view error_name(Errc code) noexcept {
  const CodeText* text = text_of(code);
  return text ? text->name : "unknown";
}

std::string_view error_description(Errc code) noexcept {
  const CodeText* text = text_of(code);
  return text ? text->description : "unknown failure";
}

// Compares raw bytes, so a byte that BrickStatus does not name is acceptable input and gives
// "unknown".
std::string_view status_name(std::uint8_t status) noexcept {
  for (const StatusName& named : kStatusNames)
    if (static_cast<std::uint8_t>(named.status) == status) return named.name;
  return "unknown";
}

// Uses the protocol's wording, which can differ from the message of Error::refused, where
// plain_words comes first.
std::string_view status_description(std::uint8_t status) noexcept { return wire::status_message(status); }

Error::Error() noexcept = default;

// Leaves status_ at -1 and the report empty; refused and nothing_found fill those in afterwards.
Error::Error(Errc code, std::string message) : code_(code), message_(std::move(message)) {}

// Builds the message from plain words if there are some, else from the protocol's text and the
// byte. With status no_space and context "upload" it reads "upload: not enough free flash on the
// brick" and the code is Errc::no_space. A status without plain words, such as 0xFF, gives "the
// brick says: ", the protocol's text and " (status 0xFF)".
Error Error::refused(std::uint8_t status, std::string_view context) {
  std::string message;
  if (const char* words = plain_words(status)) {
    message = words;
  } else {
    // Room enough: the text is 14 characters and a terminator, as a status byte never needs more
    // than two hex digits.
    char byte[24];
    std::snprintf(byte, sizeof byte, " (status 0x%02X)", static_cast<unsigned>(status));
    message = std::string("the brick says: ") + wire::status_message(status) + byte;
  }
  if (!context.empty()) message = std::string(context) + ": " + message;
  Error error(code_of_status(status), std::move(message));
  error.status_ = status;
  return error;
}

Error Error::nothing_found(std::string message, SearchReport report) {
  Error error(Errc::not_found, std::move(message));
  // Copies of the Error share this one report, which is const so that none can change it for the
  // others.
  error.report_ = std::make_shared<const SearchReport>(std::move(report));
  return error;
}

std::optional<std::uint8_t> Error::status() const noexcept {
  // status_ is an int so that -1 can mean "none" while all 256 byte values, 0x00 included, remain
  // usable.
  if (status_ < 0) return std::nullopt;
  return static_cast<std::uint8_t>(status_);
}

const SearchReport& Error::report() const noexcept {
  // An Error without a report refers to this one empty list, so the caller always gets a valid
  // reference. A real report lives only as long as an Error that shares it.
  static const SearchReport none;
  return report_ ? *report_ : none;
}

std::error_code Error::error_code() const noexcept { return make_error_code(code_); }

const std::error_category& error_category() noexcept {
  // There must be exactly one object, since std::error_category compares by address. A local
  // static is made on first use, and the language makes that safe across threads.
  static const Category category;
  return category;
}

// The standard library finds this function by its argument's namespace when an Errc converts to
// std::error_code. Errc::ok is 0, so the resulting code tests false, as success should.
std::error_code make_error_code(Errc code) noexcept { return {static_cast<int>(code), error_category()}; }

}  // namespace tarvik::inline v0
