// Library errors as the Python exceptions of tarvik._errors.
#pragma once

#include <pybind11/pybind11.h>

#include <tarvik/result.h>

namespace tarvik_python {

// Raises error as its tarvik.Error subclass (the GIL held).
[[noreturn]] void raise_error(const tarvik::Error& error);

// The value of result, or its error raised.
template <class T>
T unwrap(tarvik::Result<T>&& result) {
  if (!result) raise_error(result.error());
  return std::move(result).value();
}
inline void unwrap(tarvik::Result<void>&& result) {
  if (!result) raise_error(result.error());
}

}  // namespace tarvik_python
