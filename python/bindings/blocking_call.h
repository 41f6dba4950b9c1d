// Calls that may block for long (run_to, drive, a message wait, a
// transfer) run on a worker thread while the calling thread, the GIL let go,
// looks for signals every few milliseconds. Python's SIGINT handler only
// sets a flag while C++ blocks; here the flag becomes KeyboardInterrupt
// within a slice, after the brick's call was cancelled (which stops what it
// started) and has ended.
#pragma once

#include <functional>
#include <optional>

#include <pybind11/pybind11.h>

#include <tarvik/brick.h>

namespace tarvik_python {

// Runs call to its end on a worker; on a pending Python signal (or an
// exception a callback stored in failure) cancels brick, waits for the call,
// resumes brick and raises. The GIL is held on entry and on return.
void run_interruptible(tarvik::Brick& brick, const std::function<void()>& call);

// run_interruptible for a call with a result.
template <class T>
tarvik::Result<T> interruptible(tarvik::Brick& brick, const std::function<tarvik::Result<T>()>& call) {
  std::optional<tarvik::Result<T>> result;
  run_interruptible(brick, [&] { result.emplace(call()); });
  return std::move(*result);
}

// A Python exception raised in a callback on the worker thread, kept until
// the calling thread can raise it. Set with the GIL held.
struct CallbackFailure {
  std::optional<pybind11::error_already_set> error;
};

}  // namespace tarvik_python
