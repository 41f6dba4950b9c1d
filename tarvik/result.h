/// \file
/// Results as values: what a libtarvik call gives back, its value or the
/// Error that stopped it. Nothing in libtarvik throws (beyond
/// std::bad_alloc when memory runs out).
#pragma once

#include <cstdlib>
#include <utility>
#include <variant>

#include <tarvik/error.h>

namespace tarvik {
inline namespace v0 {

/// A value of type T, or the Error that stopped the call.
template <class T>
class [[nodiscard]] Result {
 public:
  /// A success carrying value.
  Result(T value) : content_(std::in_place_index<0>, std::move(value)) {}
  /// A failure; error must not be Errc::ok.
  Result(Error error) : content_(std::in_place_index<1>, std::move(error)) {}

  /// True on success.
  bool ok() const noexcept { return content_.index() == 0; }
  /// True on success.
  explicit operator bool() const noexcept { return ok(); }

  /// The value; only after ok() said true (otherwise the program ends).
  const T& value() const& { return *checked(std::get_if<0>(&content_)); }
  /// The value; only after ok() said true (otherwise the program ends).
  T& value() & { return *checked(std::get_if<0>(&content_)); }
  /// The value moved out; only after ok() said true (otherwise the program ends).
  T&& value() && { return std::move(*checked(std::get_if<0>(&content_))); }
  /// The value, or fallback on a failure.
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

  /// The failure; an empty Error (Errc::ok) on success.
  Error error() const { return ok() ? Error{} : std::get<1>(content_); }
  /// The failure's code; Errc::ok on success.
  Errc code() const noexcept { return ok() ? Errc::ok : std::get<1>(content_).code(); }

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
  /// A failure; error must not be Errc::ok.
  Result(Error error) : error_(std::move(error)) {}

  /// True on success.
  bool ok() const noexcept { return !error_; }
  /// True on success.
  explicit operator bool() const noexcept { return ok(); }
  /// The failure; an empty Error (Errc::ok) on success.
  const Error& error() const noexcept { return error_; }
  /// The failure's code; Errc::ok on success.
  Errc code() const noexcept { return error_.code(); }

 private:
  Error error_;
};

}  // namespace v0
}  // namespace tarvik
