/// \file
/// Results as values: what a `tarvik::Brick` call gives back, its value or
/// the error that stopped it. Nothing in the facade throws.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tarvik {

/// Why a call failed.
struct Error {
  /// A `brickdrv::DriverCode` (negative). A brick that refused a command
  /// gives `brickdrv::brick_status_code(status byte)`, for example -1236 for
  /// "no active program" (0xEC).
  int32_t code = 0;
  /// A short English text for the code, or what the facade itself refused.
  std::string message;
};

/// A value of type T, or the Error that stopped the call.
template <class T>
class [[nodiscard]] Result {
 public:
  /// A success carrying value.
  Result(T value) : content_(std::in_place_index<0>, std::move(value)) {}
  /// A failure.
  Result(Error error) : content_(std::in_place_index<1>, std::move(error)) {}

  /// True on success.
  bool ok() const { return content_.index() == 0; }
  /// True on success.
  explicit operator bool() const { return ok(); }

  /// The value; only after ok() said true (otherwise the program ends).
  const T& value() const& { return *checked(std::get_if<0>(&content_)); }
  /// The value; only after ok() said true (otherwise the program ends).
  T& value() & { return *checked(std::get_if<0>(&content_)); }
  /// The value moved out; only after ok() said true (otherwise the program ends).
  T&& value() && { return std::move(*checked(std::get_if<0>(&content_))); }
  /// The value, or fallback on a failure.
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

  /// The failure; an empty Error (code 0) on success.
  Error error() const { return ok() ? Error{} : std::get<1>(content_); }

 private:
  template <class P>
  static P* checked(P* pointer) {
    if (pointer == nullptr) std::abort();  // value() of a failure: a bug in the caller
    return pointer;
  }
  std::variant<T, Error> content_;
};

/// A success with nothing to carry, or the Error that stopped the call.
template <>
class [[nodiscard]] Result<void> {
 public:
  /// A success.
  Result() = default;
  /// A failure.
  Result(Error error) : error_(std::move(error)) {}

  /// True on success.
  bool ok() const { return !error_.has_value(); }
  /// True on success.
  explicit operator bool() const { return ok(); }
  /// The failure; an empty Error (code 0) on success.
  Error error() const { return error_.value_or(Error{}); }

 private:
  std::optional<Error> error_;
};

}  // namespace tarvik
